// Four simulated cameras of one group play at once on the quad page under Xvfb: the screen is
// grabbed and each tile's video sampled for its camera's colour; sound is turned on for one
// tile and moves to another, the cameras seeing the audio start and stop. Runs inside a
// private network (testbed/netns/netns-run); elsewhere it skips (77).

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <cstdlib>

#include "QuadLab.h"
#include "macos/quad/MultiScreenVC.h"
#include "macos/quad/QuadGroupStore.h"
#include "macos/quad/SmallScreenPlayer.h"
#include "macos/session/Login.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/MainQueuePump.h"
#include "platform/ui/Resources.h"

using namespace std::chrono_literals;

namespace {

// Encoding shifts the colours a little, hence the slack of less than 40 per channel. The test's
// four colours stay distinct, since every two of them differ by at least 140 in some channel: red
// and yellow, for example, by 190 in green.
bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
}

TEST(QuadScreenshot, FourCamerasPlayAtOnceAndSoundMovesBetweenTiles) {
    // Asked before the lab is built, so an ordinary run starts no servers or cameras.
    if (std::getenv("ZQ_NETNS_NODES") == nullptr)
        GTEST_SKIP() << "runs only in netns-run";
    const std::vector<LabCamera> cams = {{"QUAD-000001-AAAAA", QColor(220, 30, 30)},
                                         {"QUAD-000002-BBBBB", QColor(30, 200, 40)},
                                         {"QUAD-000003-CCCCC", QColor(30, 60, 220)},
                                         {"QUAD-000004-DDDDD", QColor(230, 220, 30)}};
    QuadLab lab(cams, "320x240", 15);
    ASSERT_TRUE(lab.ready()) << lab.error();

    const auto home = lab.dir() / "defaults.json";
    auto defaults = std::make_shared<platform::UserDefaults>(home);
    platform::UserDefaults::setStandard(defaults);
    defaults->set("login_username", "quad");
    // Opened for the same user name that was just set as signed in, and on the same defaults the
    // page sees as standard.
    QuadGroupStore store(*defaults, "quad");
    std::vector<std::pair<std::string, std::int64_t>> members;
    std::vector<singleCameraModel> list;
    for (std::size_t i = 0; i < cams.size(); ++i) {
        members.emplace_back(cams[i].did, static_cast<std::int64_t>(i + 1));
        list.push_back({static_cast<std::int64_t>(i + 1), cams[i].did});
    }
    const std::string group = store.saveGroup("Four", members, std::nullopt);

    // Declared before the page, as the lab is, so both outlive it: the page is destroyed first and
    // its tiles can use the table until then.
    auto tileCameras = lab.tileCameras();
    MultiScreenVC page([&](int, QWidget* parent) {
        return new SmallScreenPlayer(QuadTilePlayer::makeDefault(), tileCameras, parent);
    });
    page.setGeometry(0, 0, 1280, 800);
    page.show();
    page.playWithCameraList(list, group);
    ASSERT_TRUE(pumpUntil(
        [&] {
            for (int i = 0; i < 4; ++i)
                if (!page.tile(i)->player().isPlaying())
                    return false;
            return true;
        },
        30s))
        << "not every tile plays";
    // The result is ignored because this wait always runs to its end.
    pumpUntil([] { return false; }, 2s);  // a few pictures on screen

    const QImage shot = QApplication::primaryScreen()->grabWindow(page.winId()).toImage();
    // Saved beside the lab's directory and not inside it, because the lab deletes its own
    // directory when it ends.
    shot.save(QString::fromStdString((lab.dir().parent_path() / "quad-four-cameras.png").string()));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(cams[i].did);
        QWidget* video = page.tile(i)->player().view();
        // The grab begins at the page's corner, so the centre of the video is mapped to page
        // coordinates. One point is enough because each clip is a single solid colour.
        const QPoint centre = video->mapTo(&page, video->rect().center());
        EXPECT_TRUE(near(shot.pixelColor(centre), cams[i].colour))
            << shot.pixelColor(centre).name().toStdString();
    }

    // Sound on the first tile, then on the second only.
    page.audioActionWithId(cams[0].did);
    EXPECT_TRUE(page.tile(0)->isVideoAudioPlaying());
    // Waits until the first camera has seen the request before the sound moves on, so its start
    // and stop cannot run into each other.
    ASSERT_TRUE(pumpUntil([&] { return !lab.cameraLines(0, "MSG 260").empty(); }, 5s));
    page.audioActionWithId(cams[1].did);
    EXPECT_FALSE(page.tile(0)->isVideoAudioPlaying());
    EXPECT_TRUE(page.tile(1)->isVideoAudioPlaying());
    EXPECT_TRUE(pumpUntil([&] { return !lab.cameraLines(0, "MSG 262").empty(); }, 5s));
    EXPECT_TRUE(pumpUntil([&] { return !lab.cameraLines(1, "MSG 260").empty(); }, 5s));
    // Looked at only after the waits above, which gave a stray message to the other two cameras
    // time to arrive.
    EXPECT_TRUE(lab.cameraLines(2, "MSG 260").empty());
    EXPECT_TRUE(lab.cameraLines(3, "MSG 260").empty());

    page.stopAll();
    // Lets work left over from stopping run while the defaults are still installed.
    pumpUntil([] { return false; }, 500ms);
    platform::UserDefaults::setStandard(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    // The root is set before any widget exists, and the QApplication is made before the tests run
    // because widgets need one.
    platform::ui::Resources::setRoot(std::filesystem::path(ZQ_SOURCE_DIR) / "macos" / "resources");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
