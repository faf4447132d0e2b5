// Preview pictures of the cameras, fetched from their network addresses once per process and
// kept in memory; a picture that cannot be fetched or read leaves the caller's placeholder.
#pragma once

#include <QImage>
#include <QObject>
#include <QPainter>
#include <QRect>
#include <QWidget>
#include <functional>
#include <string>

namespace nimbrel {

class PreviewImages {
  public:
    // Calls `done` with the picture of `url` (at once when it is known), unless `receiver` is
    // gone by then. Empty addresses and failures call nothing.
    static void load(const std::string& url, QObject* receiver, std::function<void(QImage)> done);
    // The picture already fetched for `url`, or a null image.
    static QImage cached(const std::string& url);
    // How many addresses are still being fetched.
    static size_t pending();
};

// Draws `image` scaled to cover `area` and cropped to it; the default camera picture (or a
// grey box) when the image is null.
void drawPreview(QPainter& painter, const QRect& area, const QImage& image);

// One camera's preview picture filling the widget, cropped to fill; the default camera
// picture while it loads, when it cannot be loaded and when there is no address.
class PreviewView : public QWidget {
  public:
    PreviewView(const std::string& url, QWidget* parent);
    const std::string& url() const { return url_; }
    bool hasPicture() const { return !picture_.isNull(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string url_;
    QImage picture_;
};

}  // namespace nimbrel
