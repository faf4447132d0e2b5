#pragma once
// Small views the windows share: the white pop-over background, a white rounded panel, image
// and table views (the table turns Escape into "kEscKeyDownNotificationName" and has no other
// keyboard handling), and a text field whose text is centred vertically.

#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QWidget>

inline constexpr const char* kEscKeyDownNotificationName = "kEscKeyDownNotificationName";

// Fills its bounds with white.
class MyPopoverBackgroundView : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// The content root of a pop-over: each time it is put into a window it lays a white
// background under the window's other views, resizing with the window, so the whole pop-over
// is painted white.
class MyPopoverRootView : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;
    void viewDidMoveToWindow();

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* lastWindow_ = nullptr;
};

// A white rounded rectangle (radius 5) over what it draws.
class BaseView : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

class BaseImageView : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;
};

class BaseTableView : public QTableView {
    Q_OBJECT
  public:
    using QTableView::QTableView;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A one-line text field whose text rectangle is inset vertically so the text sits centred.
class BaseTextFieldCell : public QLineEdit {
    Q_OBJECT
  public:
    using QLineEdit::QLineEdit;
    // The rectangle inset by d above and below, d = floor((height - ceil(fontHeight)) / 2) - 5.
    static QRectF adjustedFrameToVerticallyCenterText(const QRectF& rect, double fontHeight);
    QRectF adjustedFrameToVerticallyCenterText(const QRectF& rect) const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
};
