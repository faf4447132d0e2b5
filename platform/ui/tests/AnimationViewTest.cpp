/*
 * Tests AnimationView with a small built-in animation whose pixels can be worked out by hand. The
 * tests cover single rendered frames, the painted widget, playback, failed loads and loading by
 * name from a resources folder. The fixture calls qtApp() before each test body, and each test
 * makes its own views. The playback tests run a local event loop through spinUntil until a
 * condition holds.
 */
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "QtApp.h"
#include "platform/ui/AnimationView.h"
#include "platform/ui/Resources.h"

using platform::ui::AnimationView;
using platform::ui::Resources;

namespace {

// 100 x 100, 30 frames at 30 fps: a red 40 x 40 square whose centre moves from (25,50) on the
// first frame to (75,50) on the last.
const char* const kMovingSquare = R"({
  "v": "5.7.4", "fr": 30, "ip": 0, "op": 30, "w": 100, "h": 100, "nm": "square", "ddd": 0,
  "assets": [],
  "layers": [{
    "ddd": 0, "ind": 1, "ty": 4, "nm": "box", "sr": 1, "ao": 0, "ip": 0, "op": 30, "st": 0, "bm": 0,
    "ks": {
      "o": {"a": 0, "k": 100}, "r": {"a": 0, "k": 0},
      "p": {"a": 1, "k": [
        {"t": 0, "s": [25, 50, 0], "e": [75, 50, 0],
         "i": {"x": [1], "y": [1]}, "o": {"x": [0], "y": [0]}},
        {"t": 29, "s": [75, 50, 0]}]},
      "a": {"a": 0, "k": [0, 0, 0]}, "s": {"a": 0, "k": [100, 100, 100]}
    },
    "shapes": [{"ty": "gr", "nm": "group", "it": [
      {"ty": "rc", "nm": "rect", "d": 1, "s": {"a": 0, "k": [40, 40]}, "p": {"a": 0, "k": [0, 0]},
       "r": {"a": 0, "k": 0}},
      {"ty": "fl", "nm": "fill", "c": {"a": 0, "k": [1, 0, 0, 1]}, "o": {"a": 0, "k": 100}, "r": 1},
      {"ty": "tr", "p": {"a": 0, "k": [0, 0]}, "a": {"a": 0, "k": [0, 0]},
       "s": {"a": 0, "k": [100, 100]}, "r": {"a": 0, "k": 0}, "o": {"a": 0, "k": 100}}
    ]}]
  }]
})";

// The margins leave room for rounding in the renderer, while a transparent pixel fails on its
// alpha.
bool isRed(QRgb p) {
    return qAlpha(p) > 200 && qRed(p) > 200 && qGreen(p) < 50 && qBlue(p) < 50;
}

size_t opaquePixels(const QImage& image) {
    size_t n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The comparison adds 1 or 0. Any alpha above 0 counts, so even a faint edge outside
            // the square would raise the total.
            n += qAlpha(image.pixel(x, y)) > 0;
        }
    }
    return n;
}

class AnimationViewTest : public ::testing::Test {
  protected:
    void SetUp() override { qtApp(); }

    // Spins the Qt loop until `done` or a generous bound; returns `done()`.
    template <typename F>
    bool spinUntil(F done, int boundMs = 30000) {
        // The condition is polled every 5 ms inside a nested loop, and a single shot ends that
        // loop at the bound, so an animation that gets stuck fails the test instead of hanging it.
        // `done` is called once more after the loop, so it has to give the same answer when asked
        // again.
        QEventLoop loop;
        QTimer poll;
        poll.start(5);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done()) {
                loop.quit();
            }
        });
        // The loop is the timer's receiver, so a shot still pending when the condition is met
        // early goes away with it.
        QTimer::singleShot(boundMs, &loop, &QEventLoop::quit);
        loop.exec();
        return done();
    }
};

}  // namespace

TEST_F(AnimationViewTest, RendersTheFramesOfTheAnimation) {
    AnimationView view;
    ASSERT_TRUE(view.loadJson(kMovingSquare));
    EXPECT_EQ(view.frameCount(), 30u);
    EXPECT_DOUBLE_EQ(view.frameRate(), 30.0);
    EXPECT_EQ(view.animationSize(), QSize(100, 100));

    // Around (25,50) the square covers x from 5 to 45, so (75,50) is outside it; on the last frame
    // it covers 55 to 95 and the two points change places.
    const QImage first = view.renderFrame(0, QSize(100, 100));
    const QImage last = view.renderFrame(29, QSize(100, 100));
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(opaquePixels(first), 1600u);  // exactly the 40 x 40 square, nothing else
    EXPECT_TRUE(isRed(first.pixel(25, 50)));
    EXPECT_FALSE(isRed(first.pixel(75, 50)));
    EXPECT_TRUE(isRed(last.pixel(75, 50)));
    EXPECT_FALSE(isRed(last.pixel(25, 50)));

    // Scaled rendering keeps the picture: at 200 x 200 the square covers (10..90, 60..140).
    const QImage big = view.renderFrame(0, QSize(200, 200));
    // At twice the size the first frame's centre is (50,100), and (150,100) is where the last
    // frame would have it.
    EXPECT_TRUE(isRed(big.pixel(50, 100)));
    EXPECT_FALSE(isRed(big.pixel(150, 100)));
}

TEST_F(AnimationViewTest, TheWidgetPaintsTheCurrentFrame) {
    AnimationView view;
    ASSERT_TRUE(view.loadJson(kMovingSquare));
    view.resize(100, 100);
    view.setCurrentFrame(29);
    // grab() paints the widget into a pixmap, so the view need not be shown.
    const QImage shot = view.grab().toImage();
    EXPECT_TRUE(isRed(shot.pixel(75, 50)));
    EXPECT_FALSE(isRed(shot.pixel(25, 50)));

    // Aspect fill of a wide widget: scaled to 300 x 300 and centred, cropped top and bottom.
    view.resize(300, 100);
    view.setContentMode(AnimationView::ContentMode::AspectFill);
    view.setCurrentFrame(0);
    const QImage wide = view.grab().toImage();
    // The scale is the larger of 300 / 100 and 100 / 100, which is 3. The first frame's centre
    // lands at x = 25 * 3 = 75 and y = 50 * 3 - 100 = 50, since 100 rows are cut off at the top; x
    // = 225 belongs to the last frame.
    EXPECT_TRUE(isRed(wide.pixel(75, 50)));
    EXPECT_FALSE(isRed(wide.pixel(225, 50)));
}

TEST_F(AnimationViewTest, OneShotPlaybackEndsOnTheLastFrame) {
    AnimationView view;
    ASSERT_TRUE(view.loadJson(kMovingSquare));
    view.resize(100, 100);
    view.show();
    view.setSpeed(5.0);  // 30 frames in 0.2 s
    int finishedCount = 0;
    QObject::connect(&view, &AnimationView::finished, [&] { ++finishedCount; });
    view.play();
    EXPECT_TRUE(view.isPlaying());
    ASSERT_TRUE(spinUntil([&] { return finishedCount > 0; }));
    EXPECT_FALSE(view.isPlaying());
    EXPECT_EQ(view.currentFrame(), 29u);
    // The wait ends as soon as the count is above 0, so this also catches a signal sent twice by
    // then.
    EXPECT_EQ(finishedCount, 1);
}

TEST_F(AnimationViewTest, LoopingPlaybackWrapsAndStopRewinds) {
    AnimationView view;
    ASSERT_TRUE(view.loadJson(kMovingSquare));
    view.resize(100, 100);
    view.show();
    view.setLoop(true);
    view.setSpeed(5.0);
    bool finished = false;
    QObject::connect(&view, &AnimationView::finished, [&] { finished = true; });
    size_t previous = 0;
    bool wrapped = false;
    view.play();
    ASSERT_TRUE(spinUntil([&] {
        const size_t now = view.currentFrame();
        // A frame number below the one seen before means playback went round. The result is kept
        // once true, because spinUntil asks again after its loop and by then the number may no
        // longer be falling.
        wrapped = wrapped || now < previous;
        previous = now;
        return wrapped;
    }));
    EXPECT_TRUE(view.isPlaying());
    EXPECT_FALSE(finished);
    view.pause();
    EXPECT_FALSE(view.isPlaying());
    // The view is already paused here, so this checks the rewind to frame 0 on its own.
    view.stop();
    EXPECT_EQ(view.currentFrame(), 0u);
}

TEST_F(AnimationViewTest, UnreadableAnimationsLeaveAnEmptyView) {
    // The inputs fail at different depths: text that is not JSON, an object without layers, an
    // array at the top level, and a complete set of keys with a size of 0 x 0.
    for (const char* text : {"", "not json", "{\"v\":\"5.7.4\"}", "[1,2,3]",
                             R"({"v":"5.7.4","fr":30,"ip":0,"op":30,"w":0,"h":0,"layers":[]})"}) {
        AnimationView view;
        EXPECT_FALSE(view.loadJson(text)) << text;
        EXPECT_FALSE(view.isLoaded());
        view.play();
        EXPECT_FALSE(view.isPlaying());
        EXPECT_TRUE(view.renderFrame(0, QSize(10, 10)).isNull());
        view.resize(50, 50);
        (void)view.grab();  // painting an empty view must not crash
    }
    AnimationView view;
    ASSERT_TRUE(view.loadJson(kMovingSquare));
    EXPECT_FALSE(view.loadFile("/nonexistent/file.json"));
    EXPECT_FALSE(view.isLoaded());  // a failed load also drops the previous animation
}

TEST_F(AnimationViewTest, LoadsANamedAnimationFromTheResourcesFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path root = dir.path().toStdString();
    std::filesystem::create_directories(root / "animations");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before loadNamed reads it.
    std::ofstream(root / "animations" / "loading.json") << kMovingSquare;
    // The root is shared by the whole process, so it is put back at the end. The checks in between
    // are EXPECT ones, which do not leave the test early and skip that.
    const auto previous = Resources::root();
    Resources::setRoot(root);
    AnimationView view;
    EXPECT_TRUE(view.loadNamed("loading"));
    EXPECT_EQ(view.frameCount(), 30u);
    EXPECT_FALSE(view.loadNamed("missing"));
    // Taken as a path from the animations folder, this name leads to the file that has just
    // loaded, so the expected failure is about the form of the name and not about a missing file.
    EXPECT_FALSE(view.loadNamed("../animations/loading"));
    Resources::setRoot(previous);
}
