// The message window and the loading overlay on the offscreen platform; dismissal on the
// virtual clock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <cmath>
#include <memory>

#include "KitTestEnv.h"
#include "macos/kit/ColorHex.h"
#include "macos/kit/MLHudAlert.h"
#include "platform/ui/AnimationView.h"

namespace {

using namespace std::chrono_literals;

// The message box is shared by all tests in the program, so both ends of a test fade it and let
// its timer run out. `login_` and `home_` are two real top-level windows of different sizes, which
// lets a test tell which one the box was placed on.
class HudTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Work left on the main queue runs first, before this test's windows exist.
        drainAll();
        login_ = std::make_unique<QWidget>();
        login_->resize(400, 300);
        login_->show();
        home_ = std::make_unique<QWidget>();
        home_->resize(800, 600);
        home_->show();
        // A message left from an earlier test is faded first.
        MLHudAlert::dismisWindow();
        // Longer than the three seconds a message lasts, so a dismissal armed earlier falls due
        // here and cannot fade this test's first message.
        advance(3100ms);
    }
    void TearDown() override {
        MLHudAlert::dismisWindow();
        advance(3100ms);
        // Keep the shared box alive; only detach it from the windows about to go.
        if (auto* hud = MLHudAlert::shared()) {
            // Qt deletes a widget's children along with it. A box still parented to login_ or
            // home_ would be destroyed by the resets below, so this has to come before them.
            hud->window()->setParent(nullptr);
        }
        login_.reset();
        home_.reset();
    }
    // Dereferences without a check, so it is meant for use once a message has been shown.
    static MLHudAlert& hud() { return *MLHudAlert::shared(); }
    // Runs the fade to its end, as the animation clock would.
    static double settledOpacity() {
        auto* fade = hud().fadeAnimation();
        fade->setCurrentTime(fade->duration());
        return static_cast<QGraphicsOpacityEffect*>(hud().window()->graphicsEffect())->opacity();
    }
    static QRect box() { return hud().window()->geometry(); }
    // The conversion to QRectF keeps half pixels, which the integer QRect::center() would round
    // away. A box 101 wide in a 400-wide window may start at 149 and have its centre at 199.5,
    // hence the tolerance of 0.5 in the tests.
    static double centreX() { return QRectF(box()).center().x(); }

    std::unique_ptr<QWidget> login_, home_;
};

TEST_F(HudTest, MessageShowsCentredAtTheBottomAndFadesAfterThreeSeconds) {
    MLHudAlert::alertWithWindow(login_.get(), 3, std::string("Wrong password"));
    EXPECT_EQ(hud().window()->parentWidget(), login_.get());
    EXPECT_EQ(hud().messageField()->text(), "Wrong password");
    EXPECT_EQ(hud().alertType(), 3);
    EXPECT_TRUE(hud().window()->isVisible());
    EXPECT_NEAR(centreX(), 200, 0.5);
    // QRect::bottom() is the last row inside the rectangle, so one is added to get the edge: 295,
    // five pixels above the window's lower edge.
    EXPECT_EQ(box().bottom() + 1, 300 - 5);
    EXPECT_EQ(hud().targetOpacity(), 0.5);
    EXPECT_DOUBLE_EQ(settledOpacity(), 0.5);  // never fully opaque
    EXPECT_EQ(hud().window()->cornerRadius(), 4);
    EXPECT_EQ(hud().messageField()->palette().color(QPalette::WindowText), QColor(Qt::white));

    // The target opacity is where the fade is heading, not what is on screen, so it changes at
    // once when the dismissal fires. It must still be 0.5 at 2900 ms and be 0 at 3100 ms.
    advance(2900ms);
    EXPECT_EQ(hud().targetOpacity(), 0.5);
    advance(200ms);
    EXPECT_EQ(hud().targetOpacity(), 0.0);
    EXPECT_DOUBLE_EQ(settledOpacity(), 0.0);
    // Faded, not closed: it keeps its parent, text and type.
    EXPECT_EQ(hud().window()->parentWidget(), login_.get());
    EXPECT_EQ(hud().messageField()->text(), "Wrong password");
}

TEST_F(HudTest, SecondMessageReplacesTheFirstAndRestartsTheCount) {
    MLHudAlert::alertWithWindow(login_.get(), 3, std::string("first"));
    advance(800ms);
    MLHudAlert::alertWithWindow(login_.get(), 0, std::string("second"));
    EXPECT_EQ(hud().messageField()->text(), "second");
    EXPECT_EQ(hud().fadeAnimation()->startValue().toDouble(), 0.0);  // fades in again from 0
    EXPECT_EQ(login_->findChildren<MLHudAlertWindow*>().size(), 1);
    // Had the first message's timer survived, it would have fired at 3000 ms, 2200 ms after the
    // second message, and the target would already be 0 here. The next step reaches 3.1 s after
    // the second message.
    advance(2500ms);  // 3.3 s after the first, 2.5 s after the second
    EXPECT_EQ(hud().targetOpacity(), 0.5);
    advance(600ms);
    EXPECT_EQ(hud().targetOpacity(), 0.0);
}

TEST_F(HudTest, AbsentMessageShowsEmpty) {
    MLHudAlert::alertWithWindow(login_.get(), 3, std::nullopt);
    EXPECT_EQ(hud().messageField()->text(), "");
}

TEST_F(HudTest, NoWindowShowsOnTheLastOne) {
    MLHudAlert::alertWithWindow(login_.get(), 3, std::string("first"));
    MLHudAlert::alertWithWindow(nullptr, 3, std::string("no window"));
    EXPECT_EQ(hud().window()->parentWidget(), login_.get());
    EXPECT_EQ(hud().messageField()->text(), "no window");
    // Being no top-level window proves that the box stayed embedded in login_ and was not detached
    // by the null parent.
    EXPECT_FALSE(hud().window()->isWindow());
}

TEST_F(HudTest, FittedMessageWidensAndTheNextKeepsTheWidth) {
    const std::string text(60, 'W');
    MLHudAlert::alertWithWindow(home_.get(), 5, text);
    // The expected width is measured with the label's own font, so the check holds whichever font
    // the machine supplies: the text's advance rounded up, plus 20 pixels.
    const int expected =
        static_cast<int>(std::ceil(QFontMetricsF(hud().messageField()->font())
                                       .horizontalAdvance(QString::fromStdString(text)))) +
        20;
    EXPECT_EQ(box().width(), expected);
    EXPECT_NEAR(centreX(), 400, 0.5);
    // This short message has type 3, not 5. The box keeps the width it was given for the long text
    // and is centred for that width.
    MLHudAlert::alertWithWindow(home_.get(), 3, std::string("ok"));
    EXPECT_EQ(box().width(), expected);
    EXPECT_NEAR(centreX(), 400, 0.5);
}

// The login window's longest error, over a window of the login's smallest width, whatever the
// type: the text is whole inside the box, wrapped onto lines, and the box inside the window.
TEST_F(HudTest, LongMessagesWrapWholeInsideTheWindowForEveryType) {
    const std::string text =
        "The network could not reach the service. Check your connection or proxy settings and "
        "try again.";
    login_->resize(360, 500);  // the login window's size
    // The same box serves all three types, so each later type also starts from the geometry the
    // previous one left.
    for (int type : {0, 3, 5}) {
        SCOPED_TRACE(type);
        MLHudAlert::alertWithWindow(login_.get(), type, text);
        // Lets pending layout events run before any geometry is read.
        QApplication::processEvents();
        QLabel* field = hud().messageField();
        EXPECT_TRUE(login_->rect().contains(box()));
        // The label's geometry is relative to the box, so it is compared with a rectangle of the
        // box's size placed at the origin.
        EXPECT_TRUE(QRect(QPoint(0, 0), box().size()).contains(field->geometry()));
        // heightForWidth() gives the height the wrapped text needs at the label's present width. A
        // label lower than that would hide its last lines.
        EXPECT_LE(field->heightForWidth(field->width()), field->height()) << "lines cut off";
        EXPECT_GT(box().height(), 40) << "one line cannot hold it";
    }
}

TEST_F(HudTest, MessageMovesToTheNewParentWindow) {
    MLHudAlert::alertWithWindow(login_.get(), 3, std::string("on login"));
    MLHudAlert::alertWithWindow(home_.get(), 5, std::string("on home"));
    EXPECT_EQ(hud().window()->parentWidget(), home_.get());
    // The box is moved, not duplicated: the window it left has none.
    EXPECT_TRUE(login_->findChildren<MLHudAlertWindow*>().isEmpty());
    EXPECT_EQ(box().bottom() + 1, 600 - 5);
    // A view inside the window names the same window.
    auto* inner = new QWidget(home_.get());
    MLHudAlert::alertWithWindow(inner, 3, std::string("inner"));
    EXPECT_EQ(hud().window()->parentWidget(), home_.get());
}

TEST_F(HudTest, ClickElsewhereFadesAndStillReachesItsTarget) {
    auto* button = new QPushButton("other", home_.get());
    button->setGeometry(10, 10, 100, 30);
    // A child added to a window that is already visible stays hidden until shown, and the
    // simulated click needs a visible button.
    button->show();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    MLHudAlert::alertWithWindow(home_.get(), 5, std::string("notice"));
    ASSERT_TRUE(hud().hasClickWatcher());
    QTest::mouseClick(button, Qt::LeftButton);
    // The watcher sees the click but must not swallow it. One count means the button received it
    // exactly once.
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(hud().targetOpacity(), 0.0);
    EXPECT_FALSE(hud().hasClickWatcher());

    MLHudAlert::alertWithWindow(home_.get(), 5, std::string("notice"));
    // The click above removed the watcher, so the message has to be shown again first. This point
    // is away from the button and the box at the bottom, and the right button counts as well as
    // the left.
    QTest::mouseClick(home_.get(), Qt::RightButton, {}, QPoint(700, 50));
    EXPECT_EQ(hud().targetOpacity(), 0.0);
}

TEST_F(HudTest, ClickOnTheMessageFadesItUnlessLasting) {
    MLHudAlert::alertWithWindow(home_.get(), 3, std::string("tap me"));
    // The point is in the box's own coordinates, so it falls near its top left corner.
    QTest::mouseClick(hud().window(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(hud().targetOpacity(), 0.0);

    MLHudAlert::alertWithWindow(home_.get(), 4, std::string("lasting"));
    // Calls the handler directly, which tests the type check by itself: with type 4 the press
    // leaves the target at 0.5.
    hud().mouseDown();
    EXPECT_EQ(hud().targetOpacity(), 0.5);
}

TEST_F(HudTest, LastingMessageStaysUntilDismissed) {
    MLHudAlert::alertWithWindow(home_.get(), 4, std::string("please wait"));
    // It arms no timer of its own (a watcher left from an earlier message may remain).
    EXPECT_FALSE(hud().hasPendingDismissal());
    // Well past the three seconds of an ordinary message, so a timer armed by mistake would show.
    advance(5000ms);
    EXPECT_EQ(hud().targetOpacity(), 0.5);
    MLHudAlert::dismisWindow();
    EXPECT_EQ(hud().targetOpacity(), 0.0);
}

TEST_F(HudTest, PlacementFollowsTheParentsSize) {
    MLHudAlert::alertWithWindow(home_.get(), 3, std::string("resize"));
    home_->resize(1000, 700);
    // The box is placed again in answer to the parent's resize, so events are processed before its
    // position is read.
    QApplication::processEvents();
    EXPECT_NEAR(centreX(), 500, 0.5);
    EXPECT_EQ(box().bottom() + 1, 700 - 5);
}

TEST_F(HudTest, WindowClosedUnderTheMessageGetsANewBoxNextTime) {
    auto doomed = std::make_unique<QWidget>();
    doomed->resize(200, 100);
    doomed->show();
    MLHudAlert::alertWithWindow(doomed.get(), 3, std::string("bye"));
    doomed.reset();  // takes the box with it
    // Dismissing, and a timer still armed for "bye", must both cope with the box being gone. The
    // 3100 ms below give that timer the time to fire.
    MLHudAlert::dismisWindow();
    advance(3100ms);
    MLHudAlert::alertWithWindow(home_.get(), 5, std::string("hello again"));
    ASSERT_NE(hud().window(), nullptr);
    EXPECT_EQ(hud().window()->parentWidget(), home_.get());
    EXPECT_EQ(hud().messageField()->text(), "hello again");
    // Shows that the click watcher also works for the newly made box.
    QTest::mouseClick(home_.get(), Qt::LeftButton, {}, QPoint(700, 50));
    EXPECT_EQ(hud().targetOpacity(), 0.0);
}

// --- loading overlay

TEST(LoadingViewTest, CardAndAnimationAreCentredOverADimLayer) {
    QWidget window;
    window.resize(400, 300);
    // Filling the window with plain white gives the translucent layer a known colour to blend
    // with.
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    window.show();
    auto* loading = new ZQLoadingView(&window);
    loading->show();
    EXPECT_EQ(loading->geometry(), QRect(0, 0, 400, 300));
    // The card is centred in the window: (400 - 80) / 2 = 160 and (300 - 80) / 2 = 110. The
    // animation's position is relative to the card: (80 - 40) / 2 = 20.
    EXPECT_EQ(loading->bgView()->geometry(), QRect(160, 110, 80, 80));
    EXPECT_EQ(loading->AnimationView()->geometry(), QRect(20, 20, 40, 40));
    EXPECT_TRUE(loading->AnimationView()->isLoaded());
    EXPECT_TRUE(loading->AnimationView()->isPlaying());
    EXPECT_TRUE(loading->AnimationView()->loop());
    EXPECT_EQ(loading->AnimationView()->contentMode(),
              platform::ui::AnimationView::ContentMode::AspectFill);

    // The dim layer: 0x263238 at 0.35 over white.
    const QColor dim = window.grab().toImage().pixelColor(10, 10);
    // For red, 0x26 is 38, and 38 * 0.35 + 255 * 0.65 = 179.05, so 179 is expected. The tolerance
    // of 2 allows for rounding in the painting.
    auto over = [](int c) { return static_cast<int>(std::lround(c * 0.35 + 255 * 0.65)); };
    EXPECT_NEAR(dim.red(), over(0x26), 2);
    EXPECT_NEAR(dim.green(), over(0x32), 2);
    EXPECT_NEAR(dim.blue(), over(0x38), 2);
    // The card is white.
    EXPECT_EQ(window.grab().toImage().pixelColor(165, 185).rgb(), QColor(Qt::white).rgb());

    window.resize(600, 500);
    QApplication::processEvents();
    EXPECT_EQ(loading->geometry(), QRect(0, 0, 600, 500));
    // After the resize the card keeps its size and is centred anew: (600 - 80) / 2 = 260 and (500
    // - 80) / 2 = 210.
    EXPECT_EQ(loading->bgView()->geometry(), QRect(260, 210, 80, 80));
    delete loading;
}

}  // namespace
