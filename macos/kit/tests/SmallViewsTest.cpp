// Colours and small views on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QTest>
#include <memory>

#include "macos/kit/ColorHex.h"
#include "macos/kit/SmallViews.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

// The bytes read red, green, blue from the top: 0x68BF39 is 104, 191, 57. In the RGBA call the top
// byte is alpha, so 0x80FF0000 is red at 128/255.
TEST(ColorHexTest, ComponentsFromHexValues) {
    const QColor main = colorWithRGB(0x68BF39);
    EXPECT_FLOAT_EQ(main.redF(), 104.0f / 255);
    EXPECT_FLOAT_EQ(main.greenF(), 191.0f / 255);
    EXPECT_FLOAT_EQ(main.blueF(), 57.0f / 255);
    EXPECT_FLOAT_EQ(main.alphaF(), 1.0f);
    EXPECT_EQ(mainColor(), main);
    const QColor rgba = colorWithRGBA(0x80FF0000);
    EXPECT_FLOAT_EQ(rgba.redF(), 1.0f);
    EXPECT_FLOAT_EQ(rgba.greenF(), 0.0f);
    EXPECT_FLOAT_EQ(rgba.alphaF(), 128.0f / 255);
    EXPECT_NEAR(mainColorWithAlpha(0.3).alphaF(), 0.3, 1.0 / 65535);  // 16-bit channels
    EXPECT_EQ(blackTextColor().rgb(), QColor(Qt::black).rgb());
    EXPECT_EQ(colorWithRGB(0x263238, 0.35).red(), 0x26);
}

// The picture takes the view's own size, 40x30, and not the window's. The view's white background
// is drawn although it is hidden, and its hidden state is unchanged afterwards.
TEST(ColorHexTest, SnapshotOfAHiddenViewLeavesItHidden) {
    QWidget window;
    window.resize(100, 100);
    window.show();
    auto* child = new BaseView(&window);
    child->setGeometry(10, 10, 40, 30);
    child->hide();
    const QImage image = imageRepresentation(child);
    EXPECT_EQ(image.size(), QSize(40, 30));
    EXPECT_TRUE(child->isHidden());
    EXPECT_EQ(image.pixelColor(20, 15).rgb(), QColor(Qt::white).rgb());
}

class TableEscapeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        token_ = platform::NotificationCenter::defaultCenter().addObserver(
            kEscKeyDownNotificationName, [this](const platform::Notification& n) {
                ++posts_;
                // Once a post has carried an object this stays true, so one check at the end
                // covers every post.
                withObject_ = withObject_ || n.object.has_value();
            });
        model_.setRowCount(3);
        model_.setColumnCount(1);
        table_.setModel(&model_);
        table_.show();
        // Starting on the first of three rows leaves room to move down, so a Down key that was
        // obeyed would show.
        table_.setCurrentIndex(model_.index(0, 0));
    }
    void TearDown() override {
        platform::NotificationCenter::defaultCenter().removeObserver(token_);
    }
    platform::ObserverToken token_;
    int posts_ = 0;
    bool withObject_ = false;
    QStandardItemModel model_;
    BaseTableView table_;
};

TEST_F(TableEscapeTest, EscapePostsEachTimeAndOtherKeysDoNothing) {
    testing::internal::CaptureStdout();
    QTest::keyClick(&table_, Qt::Key_Escape);
    QTest::keyClick(&table_, Qt::Key_Escape);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("ESCAPE!"), std::string::npos);
    EXPECT_EQ(posts_, 2);
    EXPECT_FALSE(withObject_);
    QTest::keyClick(&table_, Qt::Key_Down);
    EXPECT_EQ(table_.currentIndex().row(), 0);  // no keyboard navigation
    // A dead key arrives with empty text, so the key handler cannot count on a first character
    // being there. Sending the event directly delivers it before the next line runs.
    QKeyEvent dead(QEvent::KeyPress, Qt::Key_Dead_Acute, Qt::NoModifier, QString());
    QApplication::sendEvent(&table_, &dead);
    EXPECT_EQ(posts_, 2);
}

TEST(TextFieldCellTest, VerticalInset) {
    struct Case {
        double height, font, inset;
    } cases[] = {{30, 17.3, 1}, {20, 17.3, -4}, {40, 0, 15}, {22, 16, -2}};
    for (const auto& c : cases) {
        const QRectF r = BaseTextFieldCell::adjustedFrameToVerticallyCenterText(
            QRectF(0, 0, 100, c.height), c.font);
        EXPECT_EQ(r.top(), c.inset) << c.height;
        EXPECT_EQ(r.height(), c.height - 2 * c.inset) << c.height;
        EXPECT_EQ(r.width(), 100);
    }
}

// The popover's root view adds a background to the widget that holds it. The background has to
// fill that widget, follow its size and lie beneath the views that were there first.
TEST(PopoverTest, RootViewLaysAWhiteBackgroundUnderThePopover) {
    QWidget frame;
    frame.resize(200, 120);
    auto* sibling = new QWidget(&frame);
    auto* root = new MyPopoverRootView(&frame);
    root->setGeometry(20, 20, 100, 60);
    frame.show();
    auto backgrounds = frame.findChildren<MyPopoverBackgroundView*>();
    ASSERT_EQ(backgrounds.size(), 1);
    // The background covers the whole frame and not merely the root view's 100x60 area.
    EXPECT_EQ(backgrounds[0]->geometry(), frame.rect());
    // Below the frame's other views.
    EXPECT_LT(frame.children().indexOf(backgrounds[0]), frame.children().indexOf(sibling));
    frame.resize(300, 150);
    // Pending events are run so that the background can follow the new size. The pixel checked
    // below, (290, 140), lies outside the old 200x120 frame and is white only if it did.
    QApplication::processEvents();
    EXPECT_EQ(backgrounds[0]->geometry(), QRect(0, 0, 300, 150));
    EXPECT_EQ(frame.grab().toImage().pixelColor(290, 140).rgb(), QColor(Qt::white).rgb());

    // Each move into another window adds one more background there.
    QWidget other;
    other.resize(50, 50);
    root->setParent(&other);
    // Changing the parent hides a widget in Qt, so the root view has to be shown again in its new
    // window.
    root->show();
    other.show();
    EXPECT_EQ(other.findChildren<MyPopoverBackgroundView*>().size(), 1);
}

}  // namespace
