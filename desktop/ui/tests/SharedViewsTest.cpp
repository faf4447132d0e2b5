#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

#include "desktop/ui/Design.h"
#include "desktop/ui/EmptyView.h"
#include "desktop/ui/FadeInImagePlaceholder.h"
#include "desktop/ui/LiveWidgets.h"
#include "desktop/ui/tests/UiTestSupport.h"

namespace nimbrel {
namespace {

using testsupport::pumpUntil;
using testsupport::settle;
using testsupport::UiFixture;

class SharedViewsTest : public UiFixture {};

TEST_F(SharedViewsTest, ToastsQueueAndASwipeBringsTheNextOne) {
    openApp();
    NmbToast::showTip("first");
    NmbToast::showTip("second");
    NmbToast::showTip("third");
    EXPECT_EQ(NmbToast::shown(), "first");
    EXPECT_EQ(NmbToast::waiting(), (std::deque<std::string>{"second", "third"}));

    // Slid in after a second: along the bottom, 10 px from the window's sides.
    auto* bar = find<QLabel>("toast");
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(
        pumpUntil([&] { return bar->y() + bar->height() == MyApp::instance()->height() - 10; },
                  std::chrono::seconds(3)));
    EXPECT_EQ(bar->x(), 10);
    EXPECT_EQ(bar->width(), MyApp::instance()->width() - 20);
    EXPECT_EQ(bar->text(), "first");

    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(20, 5));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(200, 5));
    EXPECT_EQ(NmbToast::shown(), "second");
    EXPECT_EQ(NmbToast::waiting(), std::deque<std::string>{"third"});
}

TEST_F(SharedViewsTest, RoutesChangeOneTurnLaterAndARootThatGoesIsNoLongerTheirHost) {
    MyApp* app = openApp();
    QPointer<QWidget> before = app->page();
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(AppPages::current(), AppPages::kLogin);
    // The caller may belong to the screen that goes: it is replaced one main-queue turn later.
    AppPages::offAllNamed(AppPages::kLogin);
    EXPECT_EQ(app->page(), before);
    ASSERT_TRUE(pumpUntil([&] { return before.isNull(); }));
    EXPECT_NE(app->page(), nullptr);
    EXPECT_EQ(AppPages::current(), AppPages::kLogin);

    // Navigation asked for just before the root goes reaches no freed root.
    AppPages::offAllNamed(AppPages::kLogin);
    delete app;
    EXPECT_EQ(AppPages::current(), "");
    settle();
    EXPECT_EQ(MyApp::instance(), nullptr);
}

TEST_F(SharedViewsTest, DesignUnitsFollowTheWindowAndFontsUsePixels) {
    Design::setWindowSize(QSize(1920, 1080));
    EXPECT_EQ(Design::w(75), 150);
    EXPECT_EQ(Design::h(40), 80);
    Design::setWindowSize(QSize(1920, 540));
    EXPECT_EQ(Design::r(24), 24);   // the smaller of the two
    EXPECT_EQ(Design::sp(14), 28);  // text follows the width only
    EXPECT_EQ(Design::font(14).pixelSize(), 28);
    EXPECT_EQ(Design::font(14).pointSize(), -1);
    EmptyView view("No device paired");
    EXPECT_EQ(view.findChild<QLabel*>("emptyText")->text(), "No device paired");
    EXPECT_EQ(view.findChild<QLabel*>("emptyText")->font().pixelSize(), 28);
    Design::setWindowSize(QSize(960, 540));
}

TEST_F(SharedViewsTest, AnImageReadyBeforeTheFirstFrameShowsAtOnceOtherwiseItFadesIn) {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::green);
    FadeInImagePlaceholder ready(QImage(), std::chrono::milliseconds(500));
    ready.setImage(image);
    EXPECT_EQ(ready.opacity(), 1.0);

    FadeInImagePlaceholder late(QImage(), std::chrono::milliseconds(500));
    late.resize(8, 8);
    late.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&late));
    late.repaint();
    late.setImage(image);
    EXPECT_LT(late.opacity(), 1.0);
    ASSERT_TRUE(pumpUntil([&] { return late.opacity() == 1.0; }, std::chrono::seconds(3)));
}

// The sizes texture views show their textures at reach the plugin (the largest of each
// texture, 0 x 0 once none shows it), and a picture of the size shown is drawn pixel for pixel.
TEST_F(SharedViewsTest, TextureViewsTellTheSizeShownAndDrawAPictureOfThatSizeAsItIs) {
    std::vector<std::tuple<int64_t, int, int>> told;
    Textures::setSizeSink([&](int64_t id, int w, int h) { told.emplace_back(id, w, h); });
    QWidget window;
    window.resize(400, 300);
    auto* big = new TextureView(&window);
    auto* small = new TextureView(&window);
    big->setGeometry(0, 0, 200, 100);
    small->setGeometry(200, 0, 80, 40);
    big->setTextureId(7);
    small->setTextureId(7);
    EXPECT_TRUE(told.empty()) << "hidden views show nothing";
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), std::make_tuple(int64_t{7}, 200, 100));
    struct Step {
        const char* what;
        std::function<void()> act;
        std::tuple<int64_t, int, int> heard;
    };
    const std::vector<Step> steps = {
        {"the big view grows", [&] { big->resize(240, 120); }, {7, 240, 120}},
        {"the big view goes", [&] { big->hide(); }, {7, 80, 40}},
        {"the small one shows another texture", [&] { small->setTextureId(9); }, {9, 80, 40}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.back(), step.heard);
    }
    // Texture 7 lost its last view with the last step.
    EXPECT_NE(std::find(told.begin(), told.end(), std::make_tuple(int64_t{7}, 0, 0)), told.end());

    // A picture of the size shown, a different colour in every pixel: drawn as it is.
    auto frame = std::make_shared<TextureFrame>();
    frame->width = 80;
    frame->height = 40;
    frame->rgba.resize(80 * 40 * 4);
    for (int i = 0; i < 80 * 40; ++i) {
        frame->rgba[i * 4] = static_cast<uint8_t>(i * 3);
        frame->rgba[i * 4 + 1] = static_cast<uint8_t>(i / 7);
        frame->rgba[i * 4 + 2] = static_cast<uint8_t>(255 - i);
        frame->rgba[i * 4 + 3] = 255;
    }
    Textures::publish(9, frame);
    const QImage shown = small->grab().toImage().convertToFormat(QImage::Format_RGBA8888);
    const QImage picture(frame->rgba.data(), 80, 40, 80 * 4, QImage::Format_RGBA8888);
    EXPECT_EQ(shown, picture);
    EXPECT_EQ(small->property("picturesPainted").toULongLong(), 1u);

    told.clear();
    delete small;
    EXPECT_EQ(told, (std::vector<std::tuple<int64_t, int, int>>{{9, 0, 0}}));
    Textures::setSizeSink(nullptr);
    Textures::releaseAll();
}

}  // namespace
}  // namespace nimbrel
