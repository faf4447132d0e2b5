// Dialogs and the global navigator. A dialog is a page over the whole window with a translucent
// ground that takes every click (a click beside the panel does not close it) and a panel of a
// size in design units, centred. Dialogs open from any code through the navigator's root, with
// no screen at hand, and close by their own controls or by Esc. While a page is open the keyboard
// stays inside it: Tab cycles through its own controls, and focus that wanders to a widget
// behind it is brought back; closing hands focus back to where it was.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

class QPushButton;
class QToolButton;

namespace nimbrel {

class Navigator {
  public:
    // The widget dialogs and toasts are shown over (the application's root).
    static void setRoot(QWidget* root);
    static QWidget* root();
};

class DialogPage : public QWidget {
    Q_OBJECT
  public:
    // Opens over the navigator's root; `panelWidth` x `panelHeight` design units.
    DialogPage(double panelWidth, double panelHeight, QWidget* parent = nullptr);
    ~DialogPage() override;
    QWidget* panel() const { return panel_; }
    // Closes the page; `onClosed` runs once, after it is gone from the screen. Esc closes the
    // page the same way.
    void closePage();
    std::function<void()> onClosed;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    virtual void relayout();

  private:
    // The page's own controls that Tab reaches, in the window's focus order.
    QList<QWidget*> tabStops() const;
    void keepFocusInside(QWidget* now);

    QWidget* panel_;
    double panelWidth_, panelHeight_;
    bool closed_ = false;
    QPointer<QWidget> focusBefore_;
    QMetaObject::Connection focusWatch_;
};

// The confirmation dialog: a bold, centred title and a row of a green confirm button and a grey
// cancel button. Exactly one of the two callbacks runs.
class ConfirmDialog : public DialogPage {
    Q_OBJECT
  public:
    static ConfirmDialog* show(const std::string& title, const std::string& confirmText,
                               const std::string& cancelText, std::function<void()> onConfirm,
                               std::function<void()> onCancel = {});

  private:
    ConfirmDialog();
};

// The close mark of a dialog's title bar: our grey cross, `side` design units square.
QToolButton* makeCloseButton(QWidget* parent, double side = 24);

// A raised button in the theme's green with white text.
QPushButton* makeRaisedButton(const QString& text, QWidget* parent, const QColor& ground);

}  // namespace nimbrel
