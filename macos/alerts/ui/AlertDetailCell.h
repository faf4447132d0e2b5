#pragma once
// One card of the alerts pane's strip: an alert's cover (180 x 90, stretched to fill) with its
// day and time under it, on a 180 x 115.5 tile. The strip runs horizontally and each card takes
// 200 pt of it. The card keeps nothing of its record: every setModel() replaces the cover
// address and the text.

#include <QLabel>
#include <QWidget>
#include <string>
#include <string_view>

#include "macos/alerts/AlarmModel.h"

class AlertDetailCell : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kRowWidth = 200;

    explicit AlertDetailCell(QWidget* parent = nullptr);

    void setModel(const AlarmModel& model);
    QWidget* cellBackground() const { return cellBackground_; }
    QLabel* coverImage() const { return coverImage_; }
    QLabel* alertTimeLabel() const { return alertTimeLabel_; }
    // The cover address last handed to the image cache.
    const std::string& coverUrl() const { return coverUrl_; }

    // "Nov.12 08:30" from "yyyyMMddHHmmss" in the user's language and clock; "" for a text
    // shorter than twelve characters.
    static std::string timeDescWithString(std::string_view ctime);

  private:
    QWidget* cellBackground_ = nullptr;
    QWidget* tile_ = nullptr;
    QLabel* coverImage_ = nullptr;
    QLabel* alertTimeLabel_ = nullptr;
    std::string coverUrl_;
};
