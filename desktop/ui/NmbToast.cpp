/*
 * Shows queued messages one at a time as a label animated in and out at the bottom edge of the
 * navigator's root. One static State holds the queue, the live bar, its animation and its text.
 * showTip() appends and calls showNext(), which does nothing while a bar is live; the animation's
 * end or a swipe calls finish(), which drops the bar and calls showNext() again, so the queue
 * drains itself.
 */
#include "desktop/ui/NmbToast.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>

#include "desktop/ui/Design.h"
#include "desktop/ui/DialogPage.h"

namespace nimbrel {

namespace {

constexpr int kSlideMs = 1000;
constexpr int kStayMs = 3000;

class ToastBar : public QLabel {
  public:
    using QLabel::QLabel;
    std::function<void()> onSwipe;

  protected:
    void mousePressEvent(QMouseEvent* event) override { pressAt_ = event->position(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Horizontal travel in either direction counts: from x 100 to 131 or to 69 is a swipe, to
        // 130 is still a click.
        if (std::abs(event->position().x() - pressAt_.x()) > 30) {
            if (onSwipe) {
                onSwipe();
            }
            return;
        }
        // Not a swipe: the click belongs to the control under the bar (the live pane's buttons
        // lie there), which must not lose it while a message is shown.
        QWidget* target = beneath(pressAt_);
        if (target == nullptr) {
            return;
        }
        // Nothing of this bar is used once the first event went out: it may be gone.
        const QPointF global = mapToGlobal(pressAt_);
        const Qt::MouseButton button = event->button();
        const Qt::KeyboardModifiers modifiers = event->modifiers();
        // The press handler may destroy its own widget, so the pointer is tested again before the
        // release is sent.
        QPointer<QWidget> alive = target;
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            if (!alive) {
                return;
            }
            // The fifth argument is the set of buttons held after the event: the pressed one for a
            // press, none for a release.
            QMouseEvent copy(type, alive->mapFromGlobal(global), global, button,
                             type == QEvent::MouseButtonPress ? button : Qt::NoButton, modifiers);
            QApplication::sendEvent(alive, &copy);
        }
    }

  private:
    QWidget* beneath(QPointF local) {
        QWidget* root = parentWidget();
        if (root == nullptr) {
            return nullptr;
        }
        // childAt() skips widgets with this attribute; without it the bar, which lies on top,
        // would find itself.
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        QWidget* target = root->childAt(mapToParent(local.toPoint()));
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        return target;
    }

    QPointF pressAt_;
};

struct State {
    std::deque<std::string> queue;
    QPointer<ToastBar> bar;
    QPointer<QSequentialAnimationGroup> run;
    std::string shown;
};

State& state() {
    static State s;
    return s;
}

void showNext();

void finish() {
    State& s = state();
    if (s.bar) {
        // finish() runs inside the bar's own mouse handler or a signal of its child animation, so
        // deleting the bar at once would pull the object out from under running code.
        s.bar->deleteLater();
    }
    s.bar = nullptr;
    s.run = nullptr;
    s.shown.clear();
    showNext();
}

void showNext() {
    State& s = state();
    QWidget* root = Navigator::root();
    // Without a root the message stays queued until a later call finds one.
    if (s.bar || s.queue.empty() || root == nullptr) {
        return;
    }
    s.shown = s.queue.front();
    s.queue.pop_front();
    auto* bar = new ToastBar(QString::fromStdString(s.shown), root);
    bar->setObjectName("toast");
    bar->setFont(Design::font(14));
    bar->setStyleSheet(QString("QLabel { background: %1; color: white; border-radius: 15px;"
                               " padding: 10px 16px; }")
                           .arg(theme::kToastGround.name()));
    bar->setWordWrap(false);
    const int width = root->width() - 20;
    bar->resize(width, bar->sizeHint().height());
    // With a root 600 high and a bar 40 high, the bar rests at y 550 and hides at y 602, just
    // below the edge.
    const QPoint shownAt(10, root->height() - bar->height() - 10);
    const QPoint hiddenAt(10, root->height() + 2);
    bar->move(hiddenAt);
    bar->show();
    bar->raise();

    auto* run = new QSequentialAnimationGroup(bar);
    auto* in = new QPropertyAnimation(bar, "pos");
    in->setDuration(kSlideMs);
    in->setStartValue(hiddenAt);
    in->setEndValue(shownAt);
    in->setEasingCurve(QEasingCurve::OutCubic);
    run->addAnimation(in);
    run->addPause(kStayMs);
    auto* out = new QPropertyAnimation(bar, "pos");
    out->setDuration(kSlideMs);
    out->setStartValue(shownAt);
    out->setEndValue(hiddenAt);
    out->setEasingCurve(QEasingCurve::OutCubic);
    run->addAnimation(out);
    QObject::connect(run, &QAbstractAnimation::finished, bar, [] { finish(); });
    bar->onSwipe = [run] {
        // Stopping midway emits no finished(), so finish() is called by hand.
        run->stop();
        finish();
    };
    s.bar = bar;
    s.run = run;
    run->start();
}

}  // namespace

void NmbToast::showTip(const std::string& message) {
    state().queue.push_back(message);
    showNext();
}

std::string NmbToast::shown() {
    return state().shown;
}

std::deque<std::string> NmbToast::waiting() {
    return state().queue;
}

void NmbToast::clear() {
    State& s = state();
    s.queue.clear();
    if (s.bar) {
        // Deletes at once, unlike finish(), and starts no further bar; the animation goes too,
        // being the bar's child.
        delete s.bar.data();
    }
    s.bar = nullptr;
    s.run = nullptr;
    s.shown.clear();
}

}  // namespace nimbrel
