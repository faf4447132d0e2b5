// The group editor on the offscreen platform, with a registry of listed cameras and the group
// store on a private defaults file: picking and numbering, the checks of Done in their order,
// saving, editing and closing.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "QuadSignedInFixture.h"
#include "macos/kit/ColorHex.h"
#include "macos/kit/NMBCameraPreviewManager.h"
#include "macos/kit/ZQButton.h"
#include "macos/quad/CameraSelectionVC.h"
#include "macos/quad/QuadTileFit.h"
#include "macos/quad/SelectionItem.h"
#include "macos/registry/DevicesManager.h"
#include "macos/session/Login.h"
#include "macos/support/CameraUtils.h"
#include "platform/ui/MainQueuePump.h"

namespace {

// Runs the event loop until `done` holds, for at most two seconds.
template <class Done>
bool waitUntil(Done done) {
    return QTest::qWaitFor(done, 2000);
}

class GroupEditorTest : public SignedInQuadTest {
  protected:
    void SetUp() override {
        SignedInQuadTest::SetUp();
        setLocalizedStringsTable({{"quadScreen_tip_name", "Enter a name"},
                                  {"quadScreen_exists", "Name in use"},
                                  {"quadScreen_tip_cameras", "Pick cameras"},
                                  {"quadScreen_creatGroup", "Create a group"},
                                  {"quadScreen_manageGroup", "Manage group"}});
    }
    void TearDown() override {
        editor_.reset();
        setLocalizedStringsTable({});
        SignedInQuadTest::TearDown();
    }
    // An editor offering `ids` (own cameras unless given a share link).
    CameraSelectionVC& editor(const std::vector<std::string>& ids) {
        registry_->setDevicesArray(ids);
        editor_ = std::make_unique<CameraSelectionVC>();
        editor_->resize(480, 420);
        editor_->show();
        // The start-up steps deferred by 0.1 s: once they are due, one more pass of the event
        // loop runs them, however late a loaded machine woke this thread.
        QTest::qWait(150);
        QCoreApplication::processEvents();
        return *editor_;
    }
    void shareLink(const std::string& id, const char* conStatus) {
        auto link = std::make_shared<ConDeviceModel>();
        link->deviceId = id;
        link->conType = "1";
        link->conStatus = conStatus;
        registry_->cameraInfomation(id)->setConDevice(link);
    }
    static std::vector<std::int64_t> numbers(const CameraSelectionVC& e) {
        std::vector<std::int64_t> out;
        for (const auto& m : e.cameraList())
            out.push_back(m.playIndex);
        return out;
    }
    std::unique_ptr<CameraSelectionVC> editor_;
};

TEST_F(GroupEditorTest, PickingTakesTheLowestFreeNumberAndNeverRenumbers) {
    auto& e = editor({"A", "B", "C", "D", "E"});
    NoticeRecorder messages(kShowHudMsgNotificationName);
    for (std::size_t i : {0, 1, 2})
        e.didselected(i);
    EXPECT_EQ(numbers(e), (std::vector<std::int64_t>{1, 2, 3, 0, 0}));
    e.didselected(1);  // un-pick B: A and C keep 1 and 3
    EXPECT_EQ(numbers(e), (std::vector<std::int64_t>{1, 0, 3, 0, 0}));
    e.didselected(3);  // D takes the freed 2
    EXPECT_EQ(numbers(e), (std::vector<std::int64_t>{1, 0, 3, 2, 0}));
    EXPECT_EQ(e.countLabel()->text(), "3/4");
    EXPECT_EQ(e.item(3)->selBtn()->title(), "2");
    EXPECT_EQ(e.item(3)->selBtn()->buttonState(), 3u);
    EXPECT_EQ(e.item(1)->selBtn()->buttonState(), 0u);

    e.didselected(1);
    e.didselected(4);  // a fifth pick is refused without a message
    EXPECT_EQ(numbers(e), (std::vector<std::int64_t>{1, 4, 3, 2, 0}));
    EXPECT_EQ(e.countLabel()->text(), "4/4");
    EXPECT_EQ(e.getUsableindex(), 0);
    EXPECT_TRUE(messages.objects.empty());
}

TEST_F(GroupEditorTest, ClickingACardPicksIt) {
    platform::ui::MainQueuePump pump;  // button actions arrive through the main queue
    auto& e = editor({"A", "B"});
    ZQButton* card = e.item(1)->clickArea();
    card->mouseEntered();
    card->mouseDown();
    card->mouseUp();
    EXPECT_TRUE(waitUntil([&] { return e.countLabel()->text() == "1/4"; }));
    EXPECT_EQ(numbers(e), (std::vector<std::int64_t>{0, 1}));
}

// The share of a card's pixels near `colour`.
double shareNear(const QImage& image, QRect area, QColor colour, int tolerance = 40) {
    area &= image.rect();
    int hits = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            hits += std::abs(c.red() - colour.red()) <= tolerance &&
                    std::abs(c.green() - colour.green()) <= tolerance &&
                    std::abs(c.blue() - colour.blue()) <= tolerance;
        }
    }
    return area.isEmpty() ? 0.0 : double(hits) / (area.width() * area.height());
}

TEST_F(GroupEditorTest, ACardShowsItsCamerasNameItsPreviewAndItsMarkOnceClicked) {
    platform::ui::MainQueuePump pump;  // button actions arrive through the main queue
    // The camera's stored preview: a red picture.
    QImage red(320, 180, QImage::Format_RGB32);
    red.fill(QColor(200, 20, 20));
    NMBCameraPreviewManager::sharedManager().updatePreviewWithDeviceId("A-CAMERA", red);
    ASSERT_TRUE(NMBCameraPreviewManager::sharedManager().previewImageWithCameraId("A-CAMERA"));
    auto& e = editor({"A-CAMERA", "B"});
    SelectionItem* card = e.item(0);
    // The name is the list's: without an alias, the id.
    EXPECT_EQ(card->name()->text(), "A-CAMERA");
    const QImage before = card->grab().toImage();
    // The name's white letters over the preview.
    EXPECT_GT(shareNear(before, card->name()->geometry(), Qt::white, 30), 0.03)
        << "no name drawn on the card";
    // The preview fills the card.
    EXPECT_GT(shareNear(before, QRect(0, 0, 150, 60), QColor(200, 20, 20), 30), 0.9)
        << "the card shows no preview";
    // Not picked: the round mark is white inside its border.
    const QRect mark = card->selBtn()->geometry().adjusted(6, 6, -6, -6);
    EXPECT_GT(shareNear(before, mark, Qt::white, 20), 0.5);

    ZQButton* area = card->clickArea();
    area->mouseEntered();
    area->mouseDown();
    area->mouseUp();
    ASSERT_TRUE(waitUntil([&] { return e.countLabel()->text() == "1/4"; }));
    // Picked: the mark turns the main colour and shows the tile number.
    const QImage after = card->grab().toImage();
    EXPECT_GT(shareNear(after, mark, mainColor(), 40), 0.4) << "no mark on the picked card";
    EXPECT_EQ(card->selBtn()->text(), "1");
}

// A camera without a preview shows the light stand-in picture: its name's white letters still
// stand on a dark ground, whole.
TEST_F(GroupEditorTest, ANameReadsOnACardWithoutAPreview) {
    auto& e = editor({"C-WITHOUT-PREVIEW"});
    SelectionItem* card = e.item(0);
    const QImage shot = card->grab().toImage();
    const QRect name = card->name()->geometry();
    EXPECT_GT(shareNear(shot, name, Qt::white, 30), 0.03) << "no name drawn";
    int dark = 0;
    for (int y = name.top(); y <= name.bottom(); ++y)
        for (int x = name.left(); x <= name.right(); ++x)
            dark += shot.pixelColor(x, y).lightness() < 110;
    EXPECT_GT(double(dark) / (name.width() * name.height()), 0.5) << "white on a light ground";
    QLabel* label = card->name();
    EXPECT_GE(label->width(), label->sizeHint().width()) << "the name is cut";
}

TEST_F(GroupEditorTest, OffersOwnCamerasAndValidSharesWithPlaceholdersOnFreePositions) {
    shareLink("S-OK", "1");
    shareLink("S-OFF", "0");
    auto& e = editor({"A", "S-OFF", "S-OK"});
    std::vector<std::string> offered;
    for (const auto& m : e.cameraList())
        offered.push_back(m.cameraID);
    EXPECT_EQ(offered, (std::vector<std::string>{"A", "S-OK"}));
    // Two cameras: boxes stand on the bottom row only, beside and below the cards.
    const auto boxes = e.placeholders();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0]->objectName(), "sep3");
    EXPECT_EQ(boxes[1]->objectName(), "sep4");
    const QRect card = e.item(0)->geometry();
    EXPECT_EQ(boxes[0]->geometry(), card.translated(0, 130));
    EXPECT_EQ(card.size(), QSize(190, 88));
    EXPECT_EQ(card.top(), 15);
    EXPECT_EQ(card.right() + 1, e.collectionView()->width() / 2 - 15);

    editor({});
    EXPECT_EQ(editor_->placeholders().size(), 4u);
    editor({"A", "B", "C", "D"});
    EXPECT_TRUE(editor_->placeholders().empty());
}

TEST_F(GroupEditorTest, DoneChecksNameThenDuplicateThenCamerasAndKeepsTheForm) {
    groups().saveGroup("Hall", {{"A", 1}}, std::nullopt);
    const struct {
        const char* name;
        bool pick;
        const char* message;
    } cases[] = {
        {"", false, "Enter a name"},
        {"    ", true, "Enter a name"},  // spaces only, even with a camera
        {"Hall", false, "Name in use"},  // in use comes before the missing camera
        {"Hall", true, "Name in use"},
        {"hall", false, "Pick cameras"},  // letter case counts
        {"Hall ", false, "Pick cameras"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& e = editor({"A", "B"});
        e.groupName()->setText(c.name);
        if (c.pick)
            e.didselected(1);
        bool closed = false;
        e.setClose([&] { closed = true; });
        NoticeRecorder messages(kShowHudMsgNotificationName);
        NoticeRecorder updates(QuadGroupStore::UpdateNotification);
        e.doneAction();
        EXPECT_EQ(messages.objects, std::vector<std::string>{c.message});
        EXPECT_TRUE(updates.objects.empty());
        EXPECT_FALSE(closed);
        EXPECT_EQ(e.groupName()->text(), c.name);
        EXPECT_EQ(e.countLabel()->text(), c.pick ? "1/4" : "0/4");
        EXPECT_EQ(groups().readAll({"A", "B"}).size(), 1u);
    }
}

TEST_F(GroupEditorTest, DoneSavesANewGroupAndResetsTheForm) {
    auto& e = editor({"A", "B", "C"});
    bool closed = false;
    e.setClose([&] { closed = true; });
    e.groupName()->setText(" Front  door ");
    e.didselected(2);
    e.didselected(0);
    NoticeRecorder updates(QuadGroupStore::UpdateNotification);
    NoticeRecorder messages(kShowHudMsgNotificationName);
    e.doneAction();
    EXPECT_TRUE(messages.objects.empty());
    ASSERT_EQ(updates.objects.size(), 1u);
    const auto saved = groups().readGroup(updates.objects[0]);
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, (QuadGroupStore::Group{{"A", "2"}, {"C", "1"}, {"ZQC", " Front  door "}}));

    EXPECT_TRUE(closed);
    EXPECT_FALSE(e.groupID());
    EXPECT_TRUE(e.groupName()->text().isEmpty());
    EXPECT_EQ(e.countLabel()->text(), "0/4");
    EXPECT_EQ(e.titleLabel()->text(), "Create a group");
    EXPECT_EQ(numbers(e), (std::vector<std::int64_t>{0, 0, 0}));
    ASSERT_EQ(e.quadLocalList().size(), 1u);  // reloaded for the next name test
    EXPECT_EQ(e.quadLocalList()[0].groupName, " Front  door ");
}

TEST_F(GroupEditorTest, EditingFillsTheFormAndSavesUnderTheSameId) {
    // "GONE" left the account: it is not offered and the next save drops it.
    const std::string id =
        groups().saveGroup("Yard", {{"B", 3}, {"GONE", 1}, {"A", 2}}, std::nullopt);
    groups().saveGroup("Porch", {{"C", 1}}, std::nullopt);
    auto& e = editor({"A", "B", "C"});
    e.loadLocalGroupWithGroupID(id);
    EXPECT_EQ(e.groupID(), id);
    ASSERT_TRUE(waitUntil([&] { return e.titleLabel()->text() == "Manage group"; }));
    EXPECT_EQ(e.groupName()->text(), "Yard");
    EXPECT_EQ(numbers(e), (std::vector<std::int64_t>{2, 3, 0}));
    EXPECT_EQ(e.countLabel()->text(), "2/4");
    EXPECT_EQ(e.item(1)->selBtn()->title(), "3");
    EXPECT_EQ(e.getUsableindex(), 1);

    // Its own name is no duplicate; another group's is.
    NoticeRecorder messages(kShowHudMsgNotificationName);
    e.groupName()->setText("Porch");
    e.doneAction();
    EXPECT_EQ(messages.objects, std::vector<std::string>{"Name in use"});
    e.groupName()->setText("Yard");
    NoticeRecorder updates(QuadGroupStore::UpdateNotification);
    e.doneAction();
    EXPECT_EQ(updates.objects, std::vector<std::string>{id});
    EXPECT_EQ(*groups().readGroup(id),
              (QuadGroupStore::Group{{"A", "2"}, {"B", "3"}, {"ZQC", "Yard"}}));
    EXPECT_EQ(groups().readAll({"A", "B", "C"}).size(), 2u);
}

TEST_F(GroupEditorTest, CloseDiscardsTheEdit) {
    const std::string id = groups().saveGroup("Yard", {{"A", 1}}, std::nullopt);
    auto& e = editor({"A", "B"});
    e.loadLocalGroupWithGroupID(id);
    ASSERT_TRUE(waitUntil([&] { return e.groupName()->text() == "Yard"; }));
    e.didselected(1);
    e.groupName()->setText("Changed");
    int closes = 0;
    e.setClose([&] { ++closes; });
    e.closeAction();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(e.groupID());
    EXPECT_EQ(e.titleLabel()->text(), "Create a group");
    EXPECT_EQ(e.placeholders().size(), 2u);
    EXPECT_EQ(*groups().readGroup(id), (QuadGroupStore::Group{{"A", "1"}, {"ZQC", "Yard"}}));
}

TEST(QuadTileFitTest, VideoKeepsSixteenByNineInsideThePlayArea) {
    const struct {
        double w, h;
        double x, y, width, height;
        int resizeWidth, resizeHeight;
    } cases[] = {
        {400, 242, 0, 8.5, 400, 225, 400, 225},       // taller than 16:9: full width
        {500, 242, 34.89, 0, 430.22, 242, 430, 242},  // wider: full height
        {1920, 1080, 0, 0, 1920, 1080, 1920, 1080},   // exactly 16:9
        {0, 0, 0, 0, 0, 0, 0, 0},                     // not laid out yet
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const auto f = QuadTileFit::fit(c.w, c.h);
        EXPECT_NEAR(f.x, c.x, 0.01);
        EXPECT_NEAR(f.y, c.y, 0.01);
        EXPECT_NEAR(f.width, c.width, 0.01);
        EXPECT_NEAR(f.height, c.height, 0.01);
        EXPECT_NEAR(f.trackingWidth, c.width, 0.01);
        EXPECT_NEAR(f.trackingHeight, c.height, 0.01);
        EXPECT_EQ(f.resizeWidth, c.resizeWidth);
        EXPECT_EQ(f.resizeHeight, c.resizeHeight);
    }
}

int argc = 1;
char name[] = "zq_quad_ui_tests";
char* argv[] = {name, nullptr};

class QtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { app = std::make_unique<QApplication>(argc, argv); }
    void TearDown() override { app.reset(); }
    std::unique_ptr<QApplication> app;
};

[[maybe_unused]] const auto* const registered =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
