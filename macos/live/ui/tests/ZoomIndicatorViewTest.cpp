// The lens indicator on the offscreen platform: border colours sampled from a rendered image,
// the delegate's calls and the titles, as tables.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <utility>
#include <vector>

#include "macos/kit/ColorHex.h"
#include "macos/live/ui/ZoomIndicatorView.h"

namespace {

// Keeps the calls in order with both arguments, so a test compares the whole sequence and fails on
// an extra, missing or reordered call.
struct RecordingDelegate : ZoomIndicatorViewDelegate {
    std::vector<std::pair<int, bool>> calls;
    void ZoomIndicatorViewDidSeledtedIndex(int lens, bool manualTap) override {
        calls.emplace_back(lens, manualTap);
    }
};

constexpr ZoomIndicatorCapability kTwoLenses{true, 2, 1.96f};

// The colour of a button's border, from the indicator rendered as the user sees it.
QRgb borderColour(ZoomIndicatorView& view, QPushButton* button) {
    QImage image(view.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    view.render(&image);
    // The middle of the button's top edge, away from the corners and the title: for a button at
    // (56, 9) that is 40 wide, this is pixel (76, 9).
    const QPoint at = button->geometry().topLeft() + QPoint(button->width() / 2, 0);
    // Drops the alpha byte, which RGB32 reads back as 0xFF; the expected colours are masked the
    // same way.
    return image.pixel(at) & 0xFFFFFF;
}

TEST(ZoomIndicatorView, CameraAnswerOutlinesTheLensWithoutTellingTheDelegate) {
    ZoomIndicatorView view("did-1", kTwoLenses);
    view.resize(200, 40);
    RecordingDelegate delegate;
    view.setDelegate(&delegate);
    const QRgb main = mainColor().rgb() & 0xFFFFFF, white = 0xFFFFFF;
    EXPECT_EQ(borderColour(view, view.SLensBtn()), main);  // starts on the wide lens
    // The view keeps its selection from row to row. 0 is reported while lens 1 is selected, so
    // ending on 2 shows a real change and not a leftover.
    const struct { int reported, selected; } rows[] = {{2, 2}, {1, 1}, {0, 2}, {3, 2}};
    for (const auto& row : rows) {
        view.currentType(row.reported);
        EXPECT_EQ(view.selTpye(), row.selected) << row.reported;
        EXPECT_EQ(borderColour(view, view.SLensBtn()), row.selected == 1 ? main : white);
        EXPECT_EQ(borderColour(view, view.LLensBtn()), row.selected == 2 ? main : white);
    }
    EXPECT_TRUE(delegate.calls.empty());
    // The buttons sit 4 px either side of the centre line.
    EXPECT_EQ(view.SLensBtn()->geometry(), QRect(56, 9, 40, 21));
    // At a width of 200 the centre is 100: the left button ends at 56 + 40 = 96 and this one
    // starts at 104.
    EXPECT_EQ(view.LLensBtn()->geometry(), QRect(104, 9, 40, 21));
}

TEST(ZoomIndicatorView, ClicksAlwaysReachTheDelegateAsManual) {
    ZoomIndicatorView view("did-1", kTwoLenses);
    RecordingDelegate delegate;
    view.setDelegate(&delegate);
    view.LLensBtn()->click();
    view.LLensBtn()->click();  // already selected: told again
    view.SLensBtn()->click();
    const std::vector<std::pair<int, bool>> want = {{2, true}, {2, true}, {1, true}};
    EXPECT_EQ(delegate.calls, want);
    view.setDelegate(nullptr);
    view.LLensBtn()->click();  // no delegate: no call, still selects
    EXPECT_EQ(view.selTpye(), 2);
}

TEST(ZoomIndicatorView, TitlesFromMagnification) {
    ZoomIndicatorView view("did-1", kTwoLenses);
    EXPECT_EQ(view.SLensBtn()->text(), "1X");
    EXPECT_EQ(view.LLensBtn()->text(), "2X");
    ZoomIndicatorView noVerge("did-2", {true, 0, 0.0f});
    EXPECT_EQ(noVerge.LLensBtn()->text(), "0X");
}

TEST(ZoomIndicatorView, ZoomValuesPickLensAndTitles) {
    ZoomIndicatorView view("did-1", kTwoLenses);
    RecordingDelegate delegate;
    view.setDelegate(&delegate);
    // Rows run in order on one view, so the empty call list of the second row depends on the first
    // having selected lens 2. The selected lens shows its zoom with one decimal and the other its
    // plain title: 1.3 squared is 1.69, hence "1.7X" beside "2X".
    const struct {
        double factor;
        int type, lens;
        const char *wide, *tele;
        std::vector<std::pair<int, bool>> calls;
    } rows[] = {
        {1.5, 1, 2, "1X", "4.5X", {{2, false}}},  // z = 2.25 >= 1.96
        {1.5, 1, 2, "1X", "4.5X", {}},            // same lens: no call
        {1.3, 1, 1, "1.7X", "2X", {{1, false}}},  // z = 1.69
        {1.0, 2, 2, "1X", "2.0X", {{2, false}}},  // type 2: z = 1.96, at the switch point
    };
    for (const auto& row : rows) {
        delegate.calls.clear();
        view.zoomScales(row.factor, row.type);
        EXPECT_EQ(view.selTpye(), row.lens) << row.factor;
        EXPECT_EQ(view.SLensBtn()->text(), row.wide) << row.factor;
        EXPECT_EQ(view.LLensBtn()->text(), row.tele) << row.factor;
        EXPECT_EQ(delegate.calls, row.calls) << row.factor;
    }
}

TEST(ZoomIndicatorView, SingleLensLabelShowsZoomAndHidesAtOne) {
    QWidget host;
    // Declared after the host so that it is destroyed first and leaves the host's child list;
    // otherwise the host would delete an object on the stack.
    ZoomIndicatorView view("did-3", {}, &host);
    // isVisible() is true only when the ancestors are shown too, so the checks below need a shown
    // host.
    host.show();
    ASSERT_NE(view.zoomLabel(), nullptr);
    EXPECT_EQ(view.SLensBtn(), nullptr);
    EXPECT_EQ(view.zoomLabel()->text(), "1X");
    // Hidden first, so the next check proves that zooming brings the view back. 1.2 squared is
    // 1.44, shown as "1.4X".
    view.hide();
    view.zoomScales(1.2, 1);
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(view.zoomLabel()->text(), "1.4X");
    view.zoomScales(1.0, 1);
    EXPECT_FALSE(view.isVisible());
}

}  // namespace

int main(int argc, char** argv) {
    // Widgets need a QApplication, so the tests have their own main. Built first, it also takes
    // Qt's own options out of argv before GoogleTest reads the rest.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
