// The button family on the offscreen platform: states and looks from real events, the pixels
// it draws, and the press-and-hold repeat on the virtual clock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QTest>
#include <QWidget>
#include <memory>
#include <vector>

#include "KitTestEnv.h"
#include "macos/kit/ColorHex.h"
#include "macos/kit/KVRBAnswerButton.h"
#include "macos/kit/ZQButton.h"

namespace {

using namespace std::chrono_literals;

QRgb rgb(std::uint32_t value) {
    return colorWithRGB(value).rgb();
}

// Gives each test its own window and counts the actions sent. Mouse and enter events are built by
// hand, so no real pointer is involved.
class ButtonTest : public ::testing::Test {
  protected:
    void SetUp() override {
        drainAll();
        window_ = std::make_unique<QWidget>();
        window_->resize(300, 200);
    }
    void TearDown() override {
        // The window goes first and takes its child buttons with it; the drain then handles what
        // they left queued, so that it cannot reach the next test.
        window_.reset();
        drainAll();
    }
    template <class B>
    B* make(const QString& title = "Sign in") {
        // The window is the parent and owns the button, so tests do not delete it unless they
        // check its destruction.
        auto* button = new B(title, window_.get());
        button->setGeometry(20, 20, 160, 40);
        button->setAction([this] { ++actions_; });
        window_->show();
        return button;
    }
    static void enter(QWidget* w) {
        QEnterEvent event(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(w, &event);
    }
    static void leave(QWidget* w) {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(w, &event);
    }
    static void press(QWidget* w) { QTest::mousePress(w, Qt::LeftButton, {}, QPoint(10, 10)); }
    // `at` is in the button's own coordinates; (250, 10) lies outside its width of 160.
    static void release(QWidget* w, QPoint at = QPoint(10, 10)) {
        QTest::mouseRelease(w, Qt::LeftButton, {}, at);
    }
    void click(QWidget* w) {
        press(w);
        release(w);
    }
    // The colour the button paints just inside its top-left corner.
    static QRgb paintedBackground(QWidget* w) { return w->grab().toImage().pixelColor(4, 4).rgb(); }

    std::unique_ptr<QWidget> window_;
    int actions_ = 0;
};

// Follows the states through two clicks: 0 normal, 1 hover, 2 pressed, 3 selected. The second
// click goes from 3 straight back to 0, although the pointer is still over the button.
TEST_F(ButtonTest, ClickSelectsThenDeselectsAndSendsTheActionLater) {
    auto* b = make<KVRBAnswerButton>();
    EXPECT_EQ(b->buttonState(), 0u);
    EXPECT_EQ(paintedBackground(b), rgb(0xF2F3FA));
    EXPECT_EQ(b->currentLook().titleColor.rgb(), rgb(0x616266));

    enter(b);
    EXPECT_EQ(b->buttonState(), 1u);
    press(b);
    EXPECT_EQ(b->buttonState(), 2u);
    EXPECT_FALSE(b->mouseUpFlag());
    EXPECT_EQ(paintedBackground(b), rgb(0xE8E9EB));
    release(b);
    EXPECT_EQ(b->buttonState(), 3u);
    EXPECT_TRUE(b->selected());
    EXPECT_TRUE(b->mouseUpFlag());
    EXPECT_EQ(paintedBackground(b), rgb(0xE0E7FF));
    EXPECT_EQ(b->currentLook().titleColor.rgb(), rgb(0x5574F2));
    EXPECT_EQ(b->currentLook().borderWidth, 0);  // no border unless asked for
    EXPECT_EQ(actions_, 0);                      // sent on the next turn
    drainAll();
    EXPECT_EQ(actions_, 1);

    press(b);  // a selected button shows no highlight
    EXPECT_EQ(b->buttonState(), 3u);
    release(b);
    EXPECT_EQ(b->buttonState(), 0u);
    EXPECT_FALSE(b->selected());
    drainAll();
    EXPECT_EQ(actions_, 2);
}

// Samples at y = 20, half the button's height, to stay clear of the corners. Selected, columns 0
// and 1 are border and column 2 is already background, which proves a width of 2.
TEST_F(ButtonTest, BorderedSelectedLook) {
    auto* b = make<KVRBAnswerButton>();
    b->setHasBorder(true);
    EXPECT_EQ(b->currentLook().borderWidth, 1);
    EXPECT_EQ(b->currentLook().borderColor.rgb(), rgb(0xC4C5CC));
    EXPECT_EQ(b->grab().toImage().pixelColor(0, 20).rgb(), rgb(0xC4C5CC));
    enter(b);
    click(b);
    EXPECT_EQ(b->currentLook().borderWidth, 2);
    EXPECT_EQ(b->currentLook().borderColor.rgb(), rgb(0x6482FA));
    const QImage image = b->grab().toImage();
    EXPECT_EQ(image.pixelColor(0, 20).rgb(), rgb(0x6482FA));
    EXPECT_EQ(image.pixelColor(1, 20).rgb(), rgb(0x6482FA));
    EXPECT_EQ(image.pixelColor(2, 20).rgb(), rgb(0xE0E7FF));
}

TEST_F(ButtonTest, PlainButtonReturnsToNormalAfterEachClick) {
    auto* b = make<KVRBAnswerButton>();
    b->setCanSelected(false);
    enter(b);
    // The second round shows that the first click left no selection behind.
    for (int i = 0; i < 2; ++i) {
        click(b);
        EXPECT_EQ(b->buttonState(), 0u);
        EXPECT_FALSE(b->selected());
    }
    drainAll();
    EXPECT_EQ(actions_, 2);
}

TEST_F(ButtonTest, LeavingWhilePressedCancelsTheClick) {
    auto* b = make<KVRBAnswerButton>();
    enter(b);
    press(b);
    QTest::mouseMove(b, QPoint(250, 10));  // dragged out while held
    // Reports the left button as held during the move, which makes it a drag; x = 250 is past the
    // right edge.
    QMouseEvent drag(QEvent::MouseMove, QPointF(250, 10), b->mapToGlobal(QPointF(250, 10)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(b, &drag);
    EXPECT_EQ(b->buttonState(), 0u);
    EXPECT_FALSE(b->hover());
    // The drag has already cancelled the click, so this release must send nothing.
    release(b, QPoint(250, 10));
    drainAll();
    EXPECT_EQ(actions_, 0);
    EXPECT_EQ(b->buttonState(), 0u);
}

TEST_F(ButtonTest, DisabledButtonIgnoresPressAndRelease) {
    auto* b = make<KVRBAnswerButton>();
    // Hovering before disabling puts the state at 1, so an ignored press can be told from a reset
    // to 0.
    enter(b);
    b->setEnabled(false);
    // Called directly because Qt does not deliver mouse events to a disabled widget.
    b->mouseDown();
    EXPECT_EQ(b->buttonState(), 1u);
    b->mouseUp();
    drainAll();
    EXPECT_EQ(b->buttonState(), 1u);
    EXPECT_EQ(actions_, 0);
}

// The two actions come from the release outside the button and from `mouseUp` on the disabled
// button: neither position nor enabled state is considered in this mode.
TEST_F(ButtonTest, CannotHoverSendsOnEveryReleaseAndNeverChangesLooks) {
    auto* b = make<KVRBAnswerButton>();
    b->setCannotHover(true);
    enter(b);
    press(b);
    EXPECT_EQ(b->buttonState(), 0u);
    leave(b);
    release(b, QPoint(250, 10));  // outside
    b->setEnabled(false);
    b->mouseUp();
    drainAll();
    EXPECT_EQ(actions_, 2);
    EXPECT_EQ(b->buttonState(), 0u);
}

TEST_F(ButtonTest, ActionWithSenderReceivesTheButton) {
    auto* b = make<KVRBAnswerButton>();
    KVRBAnswerButton* received = nullptr;
    b->setAction([&received](KVRBAnswerButton* sender) { received = sender; });
    enter(b);
    click(b);
    drainAll();
    EXPECT_EQ(received, b);
    // A button destroyed before its action runs reports nothing.
    received = nullptr;
    click(b);
    // Deleted between the click and the drain, while the action is still queued. Deleting a child
    // also removes it from its parent, so the window will not delete it again.
    delete b;
    drainAll();
    EXPECT_EQ(received, nullptr);
}

TEST_F(ButtonTest, SetButtonStateAppliesOnlyChanges) {
    auto* b = make<KVRBAnswerButton>();
    b->setBackgroundNormalColor(colorWithRGB(0x112233));
    b->setButtonState(0);  // the same state: the new colour does not show
    EXPECT_EQ(b->currentLook().backgroundColor.rgb(), rgb(0xF2F3FA));
    // Going through 3 and 1 makes the later return to 0 a real change, which is what finally shows
    // the stored colour.
    b->setButtonState(3);
    EXPECT_TRUE(b->selected());
    b->setButtonState(1);
    EXPECT_FALSE(b->selected());
    b->setButtonState(0);
    EXPECT_EQ(b->currentLook().backgroundColor.rgb(), rgb(0x112233));
}

TEST_F(ButtonTest, TitleStyling) {
    auto* b = make<KVRBAnswerButton>();
    EXPECT_TRUE(b->font().bold());
    EXPECT_EQ(b->font().pixelSize(), 16);  // sizes are logical pixels
    EXPECT_EQ(b->font().letterSpacing(), 2);

    b->setButtonState(3);
    b->setTitle("Again");
    EXPECT_EQ(b->currentLook().titleColor.rgb(), rgb(0x616266));  // normal colour, even selected

    struct Case {
        bool noSep;
        double spacing;
    } cases[] = {{true, 0.4}, {false, 2}};
    for (const auto& c : cases) {
        // Created without a title, so that size and spacing are set before the title they apply
        // to.
        auto* s = make<KVRBAnswerButton>("");
        s->setTitleFontSize(13);
        s->setNoSep(c.noSep);
        s->setTitle("Region");
        EXPECT_FALSE(s->font().bold());
        EXPECT_EQ(s->font().pixelSize(), 13);
        EXPECT_DOUBLE_EQ(s->currentLook().letterSpacing, c.spacing);
        // 0.4 is 25.6 steps of 1/64, so the font can hold only 25 or 26 of them; both lie within
        // one step of 0.4.
        EXPECT_NEAR(s->font().letterSpacing(), c.spacing, 1.0 / 64);  // Qt keeps 1/64 steps
    }
}

TEST_F(ButtonTest, ImageOfAStateStaysUntilAnotherStateBringsOne) {
    auto* b = make<KVRBAnswerButton>("");
    QImage hoverImage(8, 8, QImage::Format_ARGB32);
    hoverImage.fill(Qt::red);
    b->setHoverImage(hoverImage);
    enter(b);
    EXPECT_EQ(b->defaultImage(), hoverImage);
    leave(b);  // normal has no image: the hover image stays shown
    EXPECT_EQ(b->defaultImage(), hoverImage);
    // The centre of the 160x40 button, where the 8x8 image is drawn.
    EXPECT_EQ(b->grab().toImage().pixelColor(80, 20).rgb(), QColor(Qt::red).rgb());
}

TEST_F(ButtonTest, ZQButtonCornersShowOnceInAView) {
    // Created without a parent on purpose: the radius must stay 0 in the look until `setParent`
    // below puts the button into the window.
    auto* b = new ZQButton("Confirm");
    b->setCorRadis(4);
    EXPECT_TRUE(b->hasBorder());
    EXPECT_FALSE(b->canSelected());
    EXPECT_EQ(b->currentLook().cornerRadius, 0);  // stored, not shown yet
    b->setParent(window_.get());
    EXPECT_EQ(b->currentLook().cornerRadius, 4);
    // `setCorRadis` turns the border on but passes width 0, so none is visible.
    EXPECT_EQ(b->currentLook().borderWidth, 0);

    auto* c = make<ZQButton>();
    c->setCorRadisWithBord(6, 3);
    c->setBgColor(colorWithRGB(0x68BF39));
    c->setTitleColor(Qt::white);
    // This button is already in the window, so the look is refreshed explicitly to bring the
    // presets in.
    c->updateButtonApperaceWithState(2);
    EXPECT_EQ(c->currentLook().cornerRadius, 6);
    EXPECT_EQ(c->currentLook().borderWidth, 3);
    EXPECT_EQ(c->currentLook().backgroundColor.rgb(), rgb(0x68BF39));
    EXPECT_EQ(c->currentLook().titleColor.rgb(), QColor(Qt::white).rgb());
    c->setCorRadisWithBord(2);
    c->updateButtonApperaceWithState(0);
    // The overload without a width uses 1, replacing the 3 set before.
    EXPECT_EQ(c->currentLook().borderWidth, 1);
}

// --- press and hold

class TouchDownTest : public ButtonTest {
  protected:
    // The grab fixes time zero of the loop; the times in the tests below count from it.
    TouchDownBtn* holdButton() {
        auto* b = make<TouchDownBtn>("▲");
        b->setTag(7);
        b->setTouchDown([this](std::int64_t tag) { tags_.push_back(tag); });
        b->grab();  // the first drawing starts the paused loop
        return b;
    }
    std::vector<std::int64_t> tags_;
};

TEST_F(TouchDownTest, HoldingRepeatsEverySevenTenthsUntilRelease) {
    auto* b = holdButton();
    ASSERT_TRUE(b->timer());
    advance(300ms);
    enter(b);
    press(b);
    advance(2000ms);
    // Pressed at 0.3 s and held until 2.3 s, the button meets the ticks near 0.7, 1.4 and 2.1 s.
    // The lower bound leaves room for one tick fewer.
    EXPECT_GE(tags_.size(), 2u);
    EXPECT_LE(tags_.size(), 3u);
    // Compares with a list of equal length filled with 7, so it checks every tag whatever the
    // count.
    EXPECT_EQ(tags_, std::vector<std::int64_t>(tags_.size(), 7));
    release(b);
    const size_t held = tags_.size();
    // Long enough for several more ticks; the loop runs on, but none of them may call.
    advance(3000ms);
    EXPECT_EQ(tags_.size(), held);
    drainAll();
    EXPECT_EQ(actions_, 1);  // the owner's action on release, as for every button
}

TEST_F(TouchDownTest, RepeatCallsComeOnTheLoopsTicks) {
    auto* b = holdButton();  // loop ticks at 0.7, 1.4, 2.1 s after the first drawing
    advance(500ms);
    enter(b);
    press(b);
    advance(150ms);
    EXPECT_TRUE(tags_.empty());
    advance(100ms);  // 0.75 s: the 0.7 s tick called
    EXPECT_EQ(tags_.size(), 1u);
    // Now at 1.45 s, just past the tick at 1.4 s.
    advance(700ms);
    EXPECT_EQ(tags_.size(), 2u);
    release(b);
}

TEST_F(TouchDownTest, LeavingWhileHeldStopsTheCallsButKeepsTheLook) {
    auto* b = holdButton();
    enter(b);
    press(b);
    advance(1500ms);
    const size_t before = tags_.size();
    EXPECT_GE(before, 2u);
    leave(b);
    // Hover and the pressed state 2 survive the leave, while the paused timer keeps the count as
    // it was.
    EXPECT_TRUE(b->hover());
    EXPECT_EQ(b->buttonState(), 2u);
    advance(2000ms);
    EXPECT_EQ(tags_.size(), before);
    release(b);
}

TEST_F(TouchDownTest, ShortClickAndPressBeforeDrawingRepeatNothing) {
    auto* b = holdButton();
    advance(100ms);
    enter(b);
    // Pressed and released at 0.1 s, so the tick at 0.7 s already finds the timer paused.
    click(b);  // released before the next tick
    advance(2000ms);
    EXPECT_TRUE(tags_.empty());

    auto* fresh = new TouchDownBtn("▼");  // never drawn: no loop yet
    fresh->setTouchDown([this](std::int64_t tag) { tags_.push_back(tag); });
    fresh->mouseEntered();
    // Without a first paint there is no timer to resume, so the press finds nothing to start.
    fresh->mouseDown();
    advance(2000ms);
    EXPECT_TRUE(tags_.empty());
    EXPECT_FALSE(fresh->timer());
    // It has no parent, so the test must delete it itself.
    delete fresh;
}

}  // namespace
