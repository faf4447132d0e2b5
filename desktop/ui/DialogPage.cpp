/*
 * Shows pages that cover their parent widget, dim it and centre a panel, and keeps the keyboard
 * inside them while they are open. The constructor already shows the page, so the panel is filled
 * afterwards. An event filter follows the parent's size and a signal follows the design scale,
 * both ending in relayout(). closePage() gives the focus back and runs onClosed; ConfirmDialog
 * chooses its answer by setting onClosed just before calling it.
 */
#include "desktop/ui/DialogPage.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "desktop/ui/Artwork.h"
#include "desktop/ui/Design.h"

namespace nimbrel {

namespace {
// A QPointer turns null when the root widget is destroyed, so root() then gives null rather than a
// dangling pointer.
QPointer<QWidget>& rootSlot() {
    static QPointer<QWidget> root;
    return root;
}
}  // namespace

void Navigator::setRoot(QWidget* root) {
    rootSlot() = root;
}

QWidget* Navigator::root() {
    return rootSlot();
}

DialogPage::DialogPage(double panelWidth, double panelHeight, QWidget* parent)
    : QWidget(parent ? parent : Navigator::root()),
      panel_(new QWidget(this)),
      panelWidth_(panelWidth),
      panelHeight_(panelHeight) {
    setAttribute(Qt::WA_DeleteOnClose);
    panel_->setObjectName("dialogPanel");
    panel_->setAutoFillBackground(true);
    QPalette palette = panel_->palette();
    palette.setColor(QPalette::Window, Qt::white);
    panel_->setPalette(palette);
    if (parentWidget() != nullptr) {
        parentWidget()->installEventFilter(this);
        setGeometry(parentWidget()->rect());
    }
    connect(&Design::instance(), &Design::changed, this, [this] { relayout(); });
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this,
                          [this](QWidget*, QWidget* now) { keepFocusInside(now); });
    // In a constructor this virtual call reaches DialogPage's own relayout(), not a subclass's
    // override.
    relayout();
    // Read before the page takes the focus below, since closePage() hands it back to this widget.
    focusBefore_ = QApplication::focusWidget();
    QWidget::show();
    raise();
    // The page itself holds the keyboard until Tab moves it to one of its controls.
    setFocus(Qt::OtherFocusReason);
}

DialogPage::~DialogPage() {
    // The widget's own teardown moves the focus: this page, half gone, hears nothing of it.
    disconnect(focusWatch_);
}

void DialogPage::closePage() {
    if (closed_) {
        return;
    }
    // Set before anything else, so a second call cannot run onClosed again and keepFocusInside()
    // lets the focus leave when it is handed back.
    closed_ = true;
    hide();
    if (focusBefore_ && focusBefore_->isVisible()) {
        focusBefore_->setFocus(Qt::OtherFocusReason);
    }
    auto done = std::move(onClosed);
    // Deletion waits for the event loop, because the call may come from a click handler of a
    // button this page owns, as in ConfirmDialog.
    deleteLater();
    if (done) {
        done();
    }
}

void DialogPage::relayout() {
    const QSize size(Design::w(panelWidth_), Design::h(panelHeight_));
    // Centres the panel: a page of 1000 x 600 pixels and a panel of 300 x 140 put its corner at
    // (350, 230).
    panel_->setGeometry(
        QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

void DialogPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 0x55));
}

void DialogPage::mousePressEvent(QMouseEvent* event) {
    event->accept();  // a click beside the panel is taken, not passed on, and closes nothing
}

bool DialogPage::event(QEvent* event) {
    // Esc is the page's own: the window's shortcut on it (leaving full screen) waits.
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Accepting the override makes Qt deliver Esc as an ordinary key press, which
        // keyPressEvent() turns into closePage().
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void DialogPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        closePage();
        return;
    }
    QWidget::keyPressEvent(event);
}

QList<QWidget*> DialogPage::tabStops() const {
    QList<QWidget*> stops;
    // The focus chain is a ring through the whole window, so the walk ends when it comes back to
    // this page.
    for (QWidget* w = nextInFocusChain(); w != nullptr && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
            stops.append(w);
        }
    }
    return stops;
}

// Replaces Qt's own Tab step, which could walk on to controls behind the page. Returning true
// tells Qt that the move is done.
bool DialogPage::focusNextPrevChild(bool next) {
    const QList<QWidget*> stops = tabStops();
    if (stops.isEmpty()) {
        setFocus(Qt::TabFocusReason);
        return true;
    }
    QWidget* now = QApplication::focusWidget();
    qsizetype at = stops.indexOf(now);
    if (at < 0) {
        // The focus is on none of the stops, as when the page itself holds it. These starting
        // values send Tab to the first stop (-1 + 1 = 0) and Shift+Tab to the last (0 - 1, wrapped
        // below).
        at = next ? -1 : 0;
    }
    const qsizetype count = stops.size();
    // In C++ the remainder of a negative number is not positive, so count is added before the
    // second one: one step back from 0 among 3 stops gives -1, then 2.
    const qsizetype to = ((next ? at + 1 : at - 1) % count + count) % count;
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void DialogPage::keepFocusInside(QWidget* now) {
    // Focus is left alone when it goes to no widget, stays within the page or moves to another
    // window.
    if (closed_ || !isVisible() || now == nullptr || now == this || isAncestorOf(now) ||
        now->window() != window()) {
        return;
    }
    for (QWidget* up = now; up != nullptr; up = up->parentWidget()) {
        if (qobject_cast<DialogPage*>(up) != nullptr) {
            return;  // a page opened over this one holds it
        }
    }
    // Queued: the focus change under way completes first, then the page takes the keyboard back.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Looked up anew, because the focus may have moved again or the page closed before the
            // queued call runs.
            QWidget* focus = QApplication::focusWidget();
            if (!closed_ && isVisible() && focus != this && !isAncestorOf(focus) && focus &&
                focus->window() == window()) {
                setFocus(Qt::OtherFocusReason);
            }
        },
        Qt::QueuedConnection);
}

bool DialogPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        // No layout manages the page, so it takes on the parent's new size by hand before the
        // panel is centred again.
        setGeometry(parentWidget()->rect());
        relayout();
    }
    return QWidget::eventFilter(watched, event);
}

QToolButton* makeCloseButton(QWidget* parent, double side) {
    auto* close = new QToolButton(parent);
    close->setObjectName("closeButton");
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    const QIcon cross = artwork::icon("ostrevanlive/ic_close");
    if (cross.isNull()) {
        // Without the icon a multiplication sign stands in for the cross.
        close->setText(QStringLiteral("\u00D7"));
    } else {
        close->setIcon(cross);
        close->setIconSize(QSize(Design::r(side), Design::r(side)));
    }
    // A mark placed by hand on a page already shown is not shown with it.
    close->show();
    return close;
}

QPushButton* makeRaisedButton(const QString& text, QWidget* parent, const QColor& ground) {
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QString("QPushButton { background: %1; color: white; border: none;"
                                  " border-radius: 4px; padding: 4px 12px; }"
                                  "QPushButton:disabled { background: #BDBDBD; }")
                              .arg(ground.name()));
    return button;
}

ConfirmDialog::ConfirmDialog() : DialogPage(300, 140) {}

ConfirmDialog* ConfirmDialog::show(const std::string& title, const std::string& confirmText,
                                   const std::string& cancelText, std::function<void()> onConfirm,
                                   std::function<void()> onCancel) {
    // The base constructor puts the dialog on screen, so no further call is needed to show it. It
    // deletes itself after closing, so the returned pointer must not be used beyond that.
    auto* dialog = new ConfirmDialog;
    dialog->setObjectName("confirmDialog");
    auto* layout = new QVBoxLayout(dialog->panel());
    auto* label = new QLabel(QString::fromStdString(title), dialog->panel());
    label->setObjectName("confirmTitle");
    label->setAlignment(Qt::AlignCenter);
    label->setFont(Design::font(16, QFont::Bold));
    layout->addWidget(label, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* confirm =
        makeRaisedButton(QString::fromStdString(confirmText), dialog->panel(), theme::kGreen);
    confirm->setObjectName("confirmButton");
    auto* cancel = makeRaisedButton(QString::fromStdString(cancelText), dialog->panel(),
                                    QColor(0x9E, 0x9E, 0x9E));
    cancel->setObjectName("cancelButton");
    row->addWidget(confirm);
    row->addSpacing(16);
    row->addWidget(cancel);
    row->addStretch();
    layout->addLayout(row);
    // Esc answers as the cancel button does.
    dialog->onClosed = onCancel;
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, onConfirm] {
        // Takes the place of the onCancel set above, so closePage() runs the confirm callback
        // alone. An empty callback is skipped there.
        dialog->onClosed = onConfirm;
        dialog->closePage();
    });
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog, onCancel] {
        dialog->onClosed = onCancel;
        dialog->closePage();
    });
    return dialog;
}

}  // namespace nimbrel
