#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>

#include "desktop/ui/Design.h"
#include "desktop/ui/EmptyView.h"
#include "desktop/ui/FadeInImagePlaceholder.h"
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

}  // namespace
}  // namespace nimbrel
