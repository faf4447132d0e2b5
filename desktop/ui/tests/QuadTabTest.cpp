/*
 * Drives the quad tab through its controllers and widgets against a fake plugin and a scripted
 * cloud. Groups are written to the preferences as JSON, loaded by QuadController, and selecting
 * one opens a QuadLiveController per stored camera, found by a tag made of group name, slot and
 * device id. The tests advance time with tick, send camera states with report and then look at the
 * plugin calls, the open tags or the pixels drawn. Stored groups belong to the current account, so
 * the account has to be set before anything is stored or loaded.
 */
#include "desktop/ui/tests/LiveTestSupport.h"

#include <QBuffer>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <cstdio>
#include <set>

#include "desktop/ui/Env.h"
#include "desktop/ui/LiveWidgets.h"
#include "desktop/ui/PreviewImages.h"
#include "desktop/ui/QuadController.h"
#include "desktop/ui/QuadView.h"
#include "platform/foundation/UserDefaults.h"

namespace nimbrel {
namespace {

using testing::FakePlugin;
using testsupport::LiveFixture;
using testsupport::nearColour;
using testsupport::settle;
using Tags = std::set<std::string>;

// Builds one group in its stored form. The order of `entries` is kept in the array, while `no`
// carries the slot, so a test can make the two differ.
Json group(const std::string& name, std::vector<std::pair<std::string, int>> entries) {
    Json devices = Json::array();
    for (const auto& [id, no] : entries) {
        devices.push_back({{"deviceId", id}, {"no", no}});
    }
    return {{"name", name}, {"devices", devices}};
}

// C++ lets a derived test reach protected members only through its own type, and the edit steps
// take a plain QuadTabTest reference, so these members have to be public.
class QuadTabTest : public LiveFixture {
  public:  // the edit table's steps reach these
    // Home opened, the cameras that are always on connected directly, the quad tab shown.
    void openQuad(const Json& groups = nullptr) {
        // Null means that nothing is stored at all, which differs from storing an empty array.
        if (!groups.is_null()) {
            // Stored before the tab first draws: the controller reads them when it starts.
            AppSession::userName = "ann@example.com";
            store(groups);
        }
        openHome();
        report("CAM-A", 10, 1);
        report("CAM-B", 10, 1);
        Controllers::find<HomeController>()->tabController.set(HomeTabs::kQuad);
        flush();
        ASSERT_NE(quad(), nullptr);
    }
    // The groups are dumped to text and that text is stored as a JSON string, so a reader has to
    // decode twice: once for the preferences file and once for the value.
    void store(const Json& groups) {
        platform::UserDefaults::standard().set(keyQuadList(),
                                               Json(Json{{"quadInfos", groups}}.dump()));
    }
    QuadController* quad() { return Controllers::find<QuadController>(); }
    QuadView* view() { return find<QuadView>("QuadView"); }
    QuadLiveController* tile(const std::string& tag) {
        return Controllers::find<QuadLiveController>(tag);
    }
    // A set makes comparisons independent of the order in which the tiles were opened.
    Tags open() { return Tags(quad()->openTags().begin(), quad()->openTags().end()); }
    // Removes the editor of an earlier call first, so each call starts with a controller built
    // from `name` and without earlier choices. Pass no name for a new group, or the stored name to
    // edit that group. A pointer from an earlier call must not be used afterwards.
    QuadAddController* editor(std::optional<std::string> name) {
        Controllers::remove<QuadAddController>(QuadAddController::kTag);
        return Controllers::put<QuadAddController>(
            [&] { return std::make_unique<QuadAddController>(name); }, QuadAddController::kTag);
    }
    // Returns -99 for a camera that is not listed at all, which keeps it apart from -1, the slot
    // of a camera that is listed but not chosen.
    int64_t slotOf(QuadAddController* e, const std::string& id) {
        for (const auto& c : e->choices.get()) {
            if (c.info->deviceId == id)
                return c.slot;
        }
        return -99;
    }
    // What a Python program reads from the preferences file for `key`.
    std::string pythonReads(const std::string& key) {
        // Prints the groups as name=id@slot, with commas between cameras and semicolons between
        // groups, such as "A=CAM-A@0;B=CAM-B@0". The file path and the key stand between single
        // quotes in the shell command, so neither may contain one.
        const std::string cmd =
            "python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
            "v=json.loads(d[sys.argv[2]]); "
            "print(\";\".join(g[\"name\"]+\"=\"+\",\".join(e[\"deviceId\"]+\"@\"+str(e[\"no\"]) "
            "for e in g[\"devices\"]) for g in v[\"quadInfos\"]))' '" +
            (dir_ / "preferences.json").string() + "' '" + key + "'";
        std::string out;
        // If the pipe cannot be opened or Python fails, the text stays empty or incomplete and the
        // caller's comparison fails.
        if (FILE* pipe = ::popen(cmd.c_str(), "r")) {
            char buffer[512];
            while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
                out.append(buffer, n);
            ::pclose(pipe);
        }
        // Python's print ends with a newline, which is not part of the expected text.
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
};

TEST_F(QuadTabTest, EmptyListAndNoSelectionShowNothingToPlay) {
    openQuad();
    auto* right = find<QuadView>("QuadView")->findChild<QStackedWidget*>();
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->currentWidget()->objectName(), "quadEmptyView");
    store(Json::array({group("Home", {{"CAM-A", 0}})}));
    // Storing only changes the preferences; the controller takes up the new list when it is told
    // to load it.
    quad()->loadQuadList();
    // With a group listed but none selected, the empty view gives way to the quad view, whose
    // header is blank and whose four slots hold no tile.
    EXPECT_NE(right->currentWidget()->objectName(), "quadEmptyView");
    EXPECT_EQ(find<QLabel>("quadHeader")->text(), "");
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(view()->tile(slot), nullptr);
    }
    // Without a selection there is no group to edit, so the click must not open the editor.
    QTest::mouseClick(find<QToolButton>("quadEdit"), Qt::LeftButton);
    EXPECT_EQ(find<QuadAddDialog>("QuadAddDialog"), nullptr);
    EXPECT_TRUE(open().empty());
}

TEST_F(QuadTabTest, GroupCardsFitTheListPane) {
    // Enough groups for a vertical scroll bar, one with a long name.
    Json groups = Json::array();
    for (int i = 0; i < 6; ++i) {
        groups.push_back(
            group(i == 0 ? "A group with a rather long name indeed" : "G" + std::to_string(i),
                  {{"CAM-A", 0}}));
    }
    openQuad(groups);
    // Gives the layout time to finish, since the geometry read below is final only after that.
    settle(std::chrono::milliseconds(100));
    auto* list = testsupport::enclosingScrollArea(find<QWidget>("quadGroup-0"));
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    const QRect shown = list->viewport()->rect();
    for (int i = 0; i < 6; ++i) {
        auto* card = find<QWidget>(("quadGroup-" + std::to_string(i)).c_str());
        ASSERT_NE(card, nullptr);
        auto* remove = card->findChild<QToolButton*>("quadGroupDelete");
        ASSERT_NE(remove, nullptr);
        // The icon is a child of the card, so its corner is mapped into the viewport's coordinates
        // before the right edges can be compared.
        const QRect box(remove->mapTo(list->viewport(), QPoint(0, 0)), remove->size());
        EXPECT_LE(box.right(), shown.right()) << "the delete icon of group " << i << " is cut";
        const QRect cardBox(card->mapTo(list->viewport(), QPoint(0, 0)), card->size());
        EXPECT_LE(cardBox.right(), shown.right()) << "group " << i;
    }
}

TEST_F(QuadTabTest, EditorSlotRuleAndStoredGroupsReadBackByPython) {
    openQuad();
    QuadAddController* e = editor(std::nullopt);
    EXPECT_FALSE(e->done.get());
    for (const char* id : {"CAM-A", "CAM-B", "BAT-4"})
        e->addCamera(id);
    // A camera takes the lowest free slot, and adding a chosen one again takes it out. The three
    // adds give slots 0, 1 and 2; taking CAM-B out frees 1 for BELL-5, and OFF-1 then gets 3. With
    // four slots taken, CAM-B finds none and stays at -1.
    EXPECT_EQ(slotOf(e, "CAM-A"), 0);
    EXPECT_EQ(slotOf(e, "CAM-B"), 1);
    EXPECT_EQ(slotOf(e, "BAT-4"), 2);
    e->addCamera("CAM-B");   // out
    e->addCamera("BELL-5");  // takes the freed slot
    EXPECT_EQ(slotOf(e, "BELL-5"), 1);
    e->addCamera("OFF-1");
    e->addCamera("CAM-B");  // a fifth: nothing happens
    EXPECT_EQ(slotOf(e, "CAM-B"), -1);
    e->name.set("Front");
    EXPECT_TRUE(e->done.get());
    // BELL-5 was added before OFF-1 and has the lower slot, yet it is written last, so the stored
    // order follows neither the clicks nor the slots.
    ASSERT_TRUE(e->createOrUpdateGroup());
    // The first group ever: written in choice order, not slot order.
    EXPECT_EQ(pythonReads(keyQuadList()), "Front=CAM-A@0,BAT-4@2,OFF-1@3,BELL-5@1");
    quad()->loadQuadList();
    ASSERT_EQ(quad()->groups().size(), 1u);

    // A second account on the same computer sees only its own groups.
    const std::string annKey = keyQuadList();
    // The key is computed from the account at each call, so Ann's key had to be saved before this
    // switch for her groups to be read later.
    AppSession::userName = "15550001111";
    quad()->loadQuadList();
    EXPECT_TRUE(quad()->groups().empty());
    e = editor(std::nullopt);
    e->addCamera("CAM-B");
    e->name.set("Front");
    ASSERT_TRUE(e->createOrUpdateGroup());
    EXPECT_EQ(keyQuadList(), "KEY_QUAD_LIST_Ostrevanlive_15550001111");
    EXPECT_EQ(pythonReads(keyQuadList()), "Front=CAM-B@0");
    // Both accounts now own a group called "Front"; writing the second must leave the first
    // untouched.
    EXPECT_EQ(pythonReads(annKey), "Front=CAM-A@0,BAT-4@2,OFF-1@3,BELL-5@1");
    AppSession::userName = "ann@example.com";
    quad()->loadQuadList();
    ASSERT_EQ(quad()->groups().size(), 1u);
    EXPECT_EQ(quad()->groups()[0].devices->size(), 4u);
}

TEST_F(QuadTabTest, EditorCardsShowTheServedPreviewOrThePlaceholder) {
    // CAM-A's preview: orange on its left half, blue on its right; CAM-B's address fails.
    QImage served(96, 54, QImage::Format_RGB32);
    // Two colours split down the middle show both whether the picture fills the card and whether
    // it is cropped evenly.
    served.fill(QColor(0xFF, 0x80, 0x00));
    for (int y = 0; y < served.height(); ++y) {
        for (int x = served.width() / 2; x < served.width(); ++x)
            served.setPixel(x, y, 0xFF0040FFu);
    }
    // The picture is encoded in memory and passed on as base64, because the scripted answer is
    // JSON and cannot hold raw bytes.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    served.save(&buffer, "PNG");
    cloud->script("/nimbrel/pics/CAM-A-1.jpg", {{"bodyBase64", png.toBase64().toStdString()},
                                                {"headers", {{"Content-Type", "image/png"}}}});
    cloud->script("/nimbrel/pics/CAM-B-1.jpg", {{"status", 500}, {"body", "broken"}});
    openQuad();
    platform::Clock::setCurrent(nullptr);  // the downloads run on real time
    QTest::mouseClick(find<QPushButton>("quadCreate"), Qt::LeftButton);
    flush();
    auto* dialog = find<QuadAddDialog>("QuadAddDialog");
    ASSERT_NE(dialog, nullptr);
    // Returns null when the card or its picture is missing, so the assertions below stop the test
    // before a null pointer is used.
    auto picture = [dialog](const std::string& id) {
        auto* card = dialog->findChild<QWidget*>(QString::fromStdString("quadCard-" + id));
        return card ? card->findChild<PreviewView*>("quadCardPicture") : nullptr;
    };
    PreviewView* camA = picture("CAM-A");
    PreviewView* camB = picture("CAM-B");
    ASSERT_NE(camA, nullptr);
    ASSERT_NE(camB, nullptr);
    EXPECT_TRUE(camA->url().ends_with("/nimbrel/pics/CAM-A-1.jpg")) << camA->url();
    // Waiting for no pending downloads matters for CAM-B: without it, its missing picture could
    // just mean that the failing answer had not arrived yet.
    ASSERT_TRUE(testsupport::pumpUntil(
        [&] { return camA->hasPicture() && PreviewImages::pending() == 0; }));
    const QImage a = camA->grab().toImage();
    ASSERT_GT(a.width(), 40);
    // Cropped to fill: the picture's own colours reach the card's edges, split in the middle.
    for (QPoint at :
         {QPoint(1, 1), QPoint(a.width() / 4, a.height() / 2), QPoint(1, a.height() - 2)}) {
        EXPECT_TRUE(nearColour(a.pixel(at), 0xFF8000, 8)) << std::hex << a.pixel(at);
    }
    for (QPoint at : {QPoint(a.width() - 2, 1), QPoint(a.width() * 3 / 4, a.height() / 2)}) {
        EXPECT_TRUE(nearColour(a.pixel(at), 0x0040FF, 8)) << std::hex << a.pixel(at);
    }
    // The failed one keeps the default camera picture, drawn as the camera list draws it.
    EXPECT_FALSE(camB->hasPicture());
    const QImage b = camB->grab().toImage();
    // A reference picture is painted with a null image at the same pixel size and device pixel
    // ratio, so a given pixel means the same spot in both even on a scaled screen.
    QImage expected(b.size(), QImage::Format_ARGB32_Premultiplied);
    expected.setDevicePixelRatio(b.devicePixelRatio());
    expected.fill(Qt::transparent);
    {
        QPainter painter(&expected);
        drawPreview(painter, QRect(QPoint(0, 0), camB->size()), QImage());
    }
    EXPECT_TRUE(nearColour(b.pixel(2, 2), 0xCFD8DC, 6)) << std::hex << b.pixel(2, 2);
    // The point is a share of the size, not a fixed pixel, so it stays on the camera's body when
    // the card or the screen scale changes.
    const QPoint middle(b.width() * 40 / 100, b.height() * 38 / 100);  // the camera's body
    EXPECT_TRUE(nearColour(b.pixel(middle), 0x90A4AE, 10)) << std::hex << b.pixel(middle);
    EXPECT_EQ(b.pixel(middle), expected.pixel(middle));
    QTest::mouseClick(dialog->findChild<QToolButton*>("quadAddClose"), Qt::LeftButton);
    flush();
}

TEST_F(QuadTabTest, EditorNameRules) {
    openQuad(Json::array({group("A", {{"CAM-A", 0}}), group("B", {{"CAM-B", 0}}),
                          group("C", {{"GONE-9", 0}, {"CAM-B", 1}})}));
    struct Case {
        std::optional<std::string> edited;
        std::string name;
        bool written;
        std::string stored;  // what Python reads after the attempt
    };
    const std::string before = "A=CAM-A@0;B=CAM-B@0;C=GONE-9@0,CAM-B@1";
    const Case cases[] = {
        {std::nullopt, "B", false, before},                                       // taken exactly
        {std::nullopt, "b", true, before + ";b="},                                // case counts
        {std::nullopt, "   ", true, before + ";   ="},                            // spaces as typed
        {std::string("A"), "B", false, before},                                   // another's name
        {std::string("A"), "A", true, before},                                    // its own name
        {std::string("A"), "Z", true, "Z=CAM-A@0;B=CAM-B@0;C=GONE-9@0,CAM-B@1"},  // keeps its place
        {std::string("C"), "C", true, "A=CAM-A@0;B=CAM-B@0;C=CAM-B@1"},  // a camera that left goes
        {std::string("Q"), "Q", false, before},                          // no longer stored
    };
    // Each case starts again from the same three groups, because a successful attempt rewrites the
    // stored list. The new groups "b" and "   " are written with no cameras, so a group needs none
    // to be stored.
    for (const Case& c : cases) {
        store(Json::array({group("A", {{"CAM-A", 0}}), group("B", {{"CAM-B", 0}}),
                           group("C", {{"GONE-9", 0}, {"CAM-B", 1}})}));
        // Clears the message of the previous case, which could otherwise pass for this one's.
        NmbToast::clear();
        QuadAddController* e = editor(c.edited);
        e->name.set(c.name);
        SCOPED_TRACE(c.edited.value_or("(new)") + " -> '" + c.name + "'");
        EXPECT_EQ(e->createOrUpdateGroup(), c.written);
        EXPECT_EQ(pythonReads(keyQuadList()), c.stored);
        // Editing "Q" fails because that group is no longer stored, not because of a name clash,
        // so the clash message is not expected there. A case without an edited name also passes
        // this test, since an empty optional differs from any string.
        if (!c.written && c.edited != "Q") {
            EXPECT_EQ(NmbToast::shown(), "Group naming cannot be the same");
        }
    }
}

TEST_F(QuadTabTest, GroupEditsCloseAndOpenTilesByIdentity) {
    const Json start = Json::array(
        {group("Yard", {{"CAM-B", 0}}), group("Home", {{"CAM-A", 0}, {"CAM-B", 1}, {"BAT-4", 2}})});
    openQuad(start);
    struct Case {
        const char* what;
        std::function<void(QuadTabTest&)> edit;
        Tags closed, opened;
        int selectedAfter;
    };
    // Wraps an editor change as one step: open the editor, change it, save, and reload the list so
    // that the quad tab sees the result. The inner lambda captures by value because it runs long
    // after these arguments are gone.
    auto viaEditor = [](std::optional<std::string> edited,
                        std::function<void(QuadAddController*)> change) {
        return [edited, change](QuadTabTest& t) {
            QuadAddController* e = t.editor(edited);
            change(e);
            ASSERT_TRUE(e->createOrUpdateGroup());
            t.quad()->loadQuadList();
        };
    };
    // A tile survives an edit only if its whole tag stays the same. Renaming the group therefore
    // replaces all three tiles, though the cameras and slots do not change. Deleting "Yard" moves
    // the selection from 1 to 0 but keeps the tags, so nothing closes or opens.
    const Case cases[] = {
        {"swap cameras",
         viaEditor("Home",
                   [](QuadAddController* e) {
                       // Taking out CAM-B and BAT-4 frees slots 1 and 2; BELL-5 then gets 1 and
                       // CAM-B gets 2. CAM-B stays in the group but changes its slot, so its tile
                       // is closed and a new one opened, while CAM-A's is left alone.
                       e->addCamera("CAM-B");
                       e->addCamera("BAT-4");
                       e->addCamera("BELL-5");
                       e->addCamera("CAM-B");
                   }),
         {"Home-1-CAM-B", "Home-2-BAT-4"},
         {"Home-1-BELL-5", "Home-2-CAM-B"},
         1},
        {"rename",
         viaEditor("Home", [](QuadAddController* e) { e->name.set("House"); }),
         {"Home-0-CAM-A", "Home-1-CAM-B", "Home-2-BAT-4"},
         {"House-0-CAM-A", "House-1-CAM-B", "House-2-BAT-4"},
         1},
        {"same content again", [](QuadTabTest& t) { t.quad()->loadQuadList(); }, {}, {}, 1},
        {"delete the group before",
         [](QuadTabTest& t) { t.quad()->deleteGroup(0, "Yard"); },
         {},
         {},
         0},
        {"delete the selected group",
         [](QuadTabTest& t) { t.quad()->deleteGroup(1, "Home"); },
         {"Home-0-CAM-A", "Home-1-CAM-B", "Home-2-BAT-4"},
         {},
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the tiles of the previous case before the list is restored, so the selection below
        // opens a fresh set.
        quad()->select(-1);
        store(start);
        quad()->loadQuadList();
        quad()->select(1);
        const Tags before = open();
        ASSERT_EQ(before, (Tags{"Home-0-CAM-A", "Home-1-CAM-B", "Home-2-BAT-4"}));
        c.edit(*this);
        const Tags after = open();
        // The two differences show what the edit changed; a tag found both before and after is in
        // neither and stands for a tile that stayed open.
        Tags closed, opened;
        for (const auto& tag : before)
            if (!after.count(tag))
                closed.insert(tag);
        for (const auto& tag : after)
            if (!before.count(tag))
                opened.insert(tag);
        EXPECT_EQ(closed, c.closed);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(quad()->selectedIndex.get(), c.selectedAfter);
        for (const auto& tag : closed)
            EXPECT_EQ(tile(tag), nullptr) << tag;
        for (const auto& tag : after)
            EXPECT_NE(tile(tag), nullptr) << tag;
    }
}

TEST_F(QuadTabTest, TilesPlayAndSoundIsExclusive) {
    openQuad(Json::array({group("Home", {{"CAM-A", 0}, {"CAM-B", 1}, {"OFF-1", 2}})}));
    plugin->answer("preparePlay", 5);
    // Forgets the calls made while the tab opened, so the counts below belong to the selection.
    plugin->clearCalls();
    quad()->select(0);
    QuadLiveController* a = tile("Home-0-CAM-A");
    QuadLiveController* b = tile("Home-1-CAM-B");
    QuadLiveController* off = tile("Home-2-OFF-1");
    ASSERT_TRUE(a && b && off);
    EXPECT_TRUE(a->loading.get());
    EXPECT_FALSE(off->canPlay());
    // Selecting shows the tiles as loading at once, but the plugin is asked only after a
    // one-second delay.
    EXPECT_TRUE(plugin->callsOf("preparePlay").empty());
    tick(1);
    flush();
    // Three tiles are open but two requests go out, because OFF-1 cannot play.
    EXPECT_EQ(argsOf("preparePlay").size(), 2u);
    ASSERT_TRUE(a->playing.get() && b->playing.get());
    EXPECT_EQ(argsOf("startVideo")[0],
              (Json{{"deviceId", "CAM-A"}, {"quality", 2}, {"isMute", 1}}));
    plugin->emitAv("CAM-A", 1);
    flush();
    // Loading ends with the first picture, not with the start of playing: CAM-B is already playing
    // here and still loading.
    EXPECT_FALSE(a->loading.get());
    EXPECT_TRUE(b->loading.get());
    off->mute();
    EXPECT_EQ(NmbToast::shown(), "Please play the video first.");
    plugin->clearCalls();
    // Tiles start muted and mute() switches the state, so this first call turns CAM-A's sound on.
    a->mute();
    EXPECT_EQ(plugin->methods(), (std::vector<std::string>{"startAudio"}));
    plugin->clearCalls();
    // Turning on CAM-B's sound must silence CAM-A, which takes two plugin calls: one to start and
    // one to stop.
    QTest::mouseClick(view()->tile(1)->findChild<QToolButton*>("tileSound"), Qt::LeftButton);
    EXPECT_FALSE(b->muted.get());
    EXPECT_TRUE(a->muted.get());
    EXPECT_EQ(argsOf("startAudio"), (std::vector<Json>{{{"deviceId", "CAM-B"}}}));
    EXPECT_EQ(argsOf("stopAudio"), (std::vector<Json>{{{"deviceId", "CAM-A"}}}));
}

TEST_F(QuadTabTest, ATileDecidesAgainWhenItsCameraConnects) {
    openQuad(Json::array({group("Home", {{"CAM-A", 0}})}));
    report("CAM-A", 2, 1);  // lost before the tile starts
    plugin->answer("preparePlay", 5);
    quad()->select(0);
    QuadLiveController* a = tile("Home-0-CAM-A");
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->canPlay());
    tick(2);
    EXPECT_TRUE(plugin->callsOf("preparePlay").empty());
    // The connection report alone makes the tile try again, without a new selection, and the
    // one-second delay runs once more.
    report("CAM-A", 10, 2);
    EXPECT_TRUE(a->canPlay());
    EXPECT_TRUE(a->loading.get());
    tick(1);
    flush();
    EXPECT_TRUE(a->playing.get());
    EXPECT_EQ(argsOf("startVideo").size(), 1u);
    plugin->emitAv("CAM-A", 1);  // its first picture
    flush();
    // Relayed: the tips come in the last minute, "Continue" starts anew.
    tick(540);
    // The countdown starts at 600, so 540 ticks leave the 60 seconds shown in the tips, and
    // another 60 bring it to zero and stop the tile.
    EXPECT_TRUE(a->showStopTips());
    EXPECT_EQ(view()->tile(0)->findChild<CountdownTips*>()->remainingText(), "Stop after 60s");
    tick(60);
    EXPECT_FALSE(a->playing.get());
    a->continuePlay();
    EXPECT_TRUE(a->playing.get());
    // Continuing refills the countdown to its full length instead of resuming from zero.
    EXPECT_EQ(a->viewing.countdown.get(), 600);
}

TEST_F(QuadTabTest, ATileWaitsForItsFirstPictureOnlySoLong) {
    openQuad(Json::array({group("Home", {{"CAM-A", 0}, {"BAT-4", 1}})}));
    plugin->answer("preparePlay", 5);
    quad()->select(0);
    QuadLiveController* camera = tile("Home-0-CAM-A");
    QuadLiveController* battery = tile("Home-1-BAT-4");
    ASSERT_TRUE(camera && battery);
    ASSERT_TRUE(camera->loading.get() && battery->loading.get());
    // The battery camera cannot be reached: its failure report ends the wait at once.
    plugin->clearCalls();
    report("BAT-4", 5);
    EXPECT_FALSE(battery->loading.get());
    EXPECT_FALSE(battery->canPlay());
    EXPECT_FALSE(plugin->callsOf("APP_disconnect").empty()) << "the camera was left awake";
    // The other plays but shows no picture: its wait ends at the bound.
    const int bound = static_cast<int>(kFirstPictureBound.count());
    // The bound counts from the selection, so the one-second delay before playing is part of it.
    // One tick short of the bound the tile still waits; the next tick ends the wait and stops the
    // video.
    tick(bound - 1);
    ASSERT_TRUE(camera->playing.get());
    EXPECT_TRUE(camera->loading.get());
    plugin->clearCalls();
    tick(1);
    EXPECT_FALSE(camera->loading.get());
    EXPECT_FALSE(camera->playing.get());
    EXPECT_EQ(argsOf("stopVideo"), (std::vector<Json>{{{"deviceId", "CAM-A"}}}));
    // Idle until the camera reports it is connected; then it plays again.
    camera->play();
    EXPECT_FALSE(camera->playing.get());
    report("CAM-A", 10, 1);
    EXPECT_TRUE(camera->loading.get());
    tick(1);
    flush();
    EXPECT_TRUE(camera->playing.get());
    plugin->emitAv("CAM-A", 1);
    flush();
    // Once a picture has arrived the bound no longer applies, so the tile is still playing after
    // the same time has passed again.
    tick(bound);
    EXPECT_TRUE(camera->playing.get());
}

TEST_F(QuadTabTest, AClosedTileSendsNothingMore) {
    openQuad(Json::array({group("Home", {{"CAM-A", 0}}), group("Yard", {{"CAM-B", 0}})}));
    plugin->answer("preparePlay", 5);
    plugin->clearCalls();
    quad()->select(0);
    quad()->select(1);  // Home's tile closes before its one-second delay ends
    tick(1);
    flush();
    // Only CAM-B is prepared: the pending start of Home's tile was dropped when the selection
    // changed.
    EXPECT_EQ(argsOf("preparePlay"), (std::vector<Json>{{{"deviceId", "CAM-B"}}}));
    // Closing a playing tile stops and destroys its player; nothing follows.
    plugin->clearCalls();
    Controllers::find<HomeController>()->tabController.set(HomeTabs::kCamera);
    flush();
    EXPECT_EQ(argsOf("destroyPlay").front(), (Json{{"deviceId", ""}}));
    EXPECT_NE(std::find(argsOf("destroyPlay").begin(), argsOf("destroyPlay").end(),
                        Json{{"deviceId", "CAM-B"}}),
              argsOf("destroyPlay").end());
    EXPECT_TRUE(open().empty());
    plugin->clearCalls();
    // This is longer than the 600-second countdown, so a timer left running by the closed tile
    // would show up as a plugin call.
    tick(700);
    EXPECT_TRUE(plugin->methods().empty());
}

TEST_F(QuadTabTest, FourCamerasPlayingShowTheirColourBars) {
    openQuad(
        Json::array({group("Four", {{"CAM-A", 0}, {"CAM-B", 1}, {"BAT-4", 2}, {"BELL-5", 3}})}));
    // The requests are kept unanswered so that the test can give each camera a texture of its own.
    plugin->hold("preparePlay");
    quad()->select(0);
    report("BAT-4", 10, 1);
    report("BELL-5", 10, 1);
    tick(1);
    flush();
    const auto prepared = argsOf("preparePlay");
    ASSERT_EQ(prepared.size(), 4u);
    std::map<std::string, int64_t> textures;
    for (size_t i = 0; i < prepared.size(); ++i) {
        // Textures 21 to 24 are given out in the order of the requests and remembered by device
        // id, so the checks below do not depend on which slot asked first.
        const int64_t texture = 21 + static_cast<int64_t>(i);
        textures[prepared[i]["deviceId"]] = texture;
        plugin->release("preparePlay", texture);
    }
    flush();
    for (const auto& [id, texture] : textures) {
        plugin->emitFrame(texture, FakePlugin::colourBars(320, 180));
    }
    flush();
    const QImage shot = grabWindow();
    for (int slot = 0; slot < 4; ++slot) {
        QuadLiveView* t = view()->tile(slot);
        ASSERT_NE(t, nullptr) << slot;
        EXPECT_TRUE(t->controller()->playing.get());
        EXPECT_EQ(t->controller()->textureId.get(), textures[t->controller()->deviceId.get()]);
        // The video box is relative to its tile, while the screenshot covers the whole window, so
        // the box is moved into window coordinates.
        const QRect box(t->mapTo(window_.get(), t->videoBox().topLeft()), t->videoBox().size());
        ASSERT_GT(box.width(), 50);
        for (int bar = 0; bar < 8; ++bar) {
            // Samples the middle of each of the eight bars: in a box 160 pixels wide, bar 0 is
            // read at 10 and bar 7 at 150, well away from the edges where scaling mixes colours.
            const QPoint at(box.left() + box.width() * (2 * bar + 1) / 16, box.center().y());
            EXPECT_TRUE(nearColour(shot.pixel(at), FakePlugin::kBarColours[bar]))
                << "slot " << slot << " bar " << bar << " is " << std::hex << shot.pixel(at);
        }
    }
}

}  // namespace
}  // namespace nimbrel
