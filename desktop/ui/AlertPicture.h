// A picture of an alert loaded from its network address and scaled to cover its box; the
// default device picture shows while it loads, when it fails and when there is no address.
// Pictures are kept in the cache folder under a digest of their address, and fetched and held
// in memory as the cameras' previews are (`PreviewImages`).
#pragma once

#include "desktop/core/AlarmRecords.h"

#include <QImage>
#include <QWidget>
#include <memory>
#include <string>

namespace nimbrel {

class PlayingMark;

class AlertPicture : public QWidget {
    Q_OBJECT
  public:
    explicit AlertPicture(QWidget* parent = nullptr);
    ~AlertPicture() override;

    void setUrl(const std::string& url);
    const std::string& url() const { return url_; }
    // Whether the loaded picture (not the default one) shows.
    bool loaded() const { return !image_.isNull(); }
    // A veil of that colour over the picture with the playing mark in its middle (transparent:
    // neither).
    void setVeil(QColor veil);
    PlayingMark* playingMark() const { return playing_; }

    static QImage defaultPicture();
    // The address of the alert's first picture ("" when it has none).
    static std::string firstImageUrl(const Alarms& alarm);

  protected:
    void paintEvent(class QPaintEvent* event) override;
    void resizeEvent(class QResizeEvent* event) override;

  private:
    std::string url_;
    QImage image_;
    QColor veil_ = Qt::transparent;
    PlayingMark* playing_ = nullptr;
};

}  // namespace nimbrel
