// The per-user quad group store on a private defaults file: the stored form, reading it back
// into records, every change operation with its notice, and the file as another program
// (Python) reads it.

#include <cstdio>
#include <fstream>

#include "QuadStoreFixture.h"

using platform::Json;
using Cameras = std::vector<std::pair<std::string, std::int64_t>>;

namespace {

// Flattens a record's cameras into plain pairs that gtest can compare in one EXPECT_EQ against a
// literal list.
std::vector<std::pair<std::string, std::int64_t>> camerasOf(const QuadTableModel& m) {
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (const auto& c : m.cameraList)
        out.emplace_back(c.cameraID, c.viewINndex);
    // Sorting makes the comparison independent of the order in which the store lists cameras, so
    // expected lists must be written in id order, such as {"A", 1} before {"B", 2}.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST_F(QuadStoreTest, MissingEntryReadsEmptyAndFirstSaveCreatesIt) {
    auto s = store();
    EXPECT_TRUE(s.readAll({"A"}).empty());
    // Reading must leave the file as it was: an absent entry yields no groups and is not created
    // as a side effect.
    EXPECT_FALSE(defaults().object("quadScreenLocalKeyann"));

    // The recorder has to exist before the save, since the notice is posted during that call.
    NoticeRecorder notices("shouldUpdateQuadTable");
    const std::string id = s.saveGroup("Front door", {{"A", 1}, {"B", 2}}, std::nullopt);
    EXPECT_EQ(id, "1700000000");
    EXPECT_EQ(notices.objects, std::vector<std::string>{id});

    const auto stored = defaults().object("quadScreenLocalKeyann");
    ASSERT_TRUE(stored);
    // Tile numbers are stored as text, and the name sits beside the cameras under "ZQC" in the
    // same flat object.
    EXPECT_EQ(*stored, Json::parse(R"({"1700000000":{"A":"1","B":"2","ZQC":"Front door"}})"));

    const auto groups = s.readAll({"A", "B"});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].timeStamp, id);
    EXPECT_EQ(groups[0].groupName, "Front door");
    EXPECT_FALSE(groups[0].isSelected);
    EXPECT_EQ(camerasOf(groups[0]), (Cameras{{"A", 1}, {"B", 2}}));
}

TEST_F(QuadStoreTest, GroupIdIsTheRoundedSecondAndStaysDistinctWithinOneSecond) {
    // 0.6 s past the second rounds up; three saves in that same second get three ids.
    auto s = store("ann", 1700000009.6);
    const std::string a = s.saveGroup("One", {{"A", 1}}, std::nullopt);
    const std::string b = s.saveGroup("Two", {{"B", 1}}, std::nullopt);
    const std::string c = s.saveGroup("Three", {{"C", 1}}, std::nullopt);
    EXPECT_EQ(a, "1700000010");
    // The second save finds 1700000010 in use and moves on to the next number, and the third moves
    // on once more. Without that step each save would overwrite the group before it.
    EXPECT_EQ(b, "1700000011");
    EXPECT_EQ(c, "1700000012");
    const auto groups = s.readAll({"A", "B", "C"});
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].groupName, "One");
    EXPECT_EQ(groups[1].groupName, "Two");
    EXPECT_EQ(groups[2].groupName, "Three");
}

TEST_F(QuadStoreTest, CamerasOutsideTheAccountAreSkippedButKept) {
    auto s = store();
    const std::string id = s.saveGroup("Hall", {{"A", 1}, {"C", 3}}, std::nullopt);
    const auto groups = s.readAll({"A", "B"});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].groupName, "Hall");
    // Camera C is left out of the record because the account list lacks it, while its stored tile
    // "3" survives the read, as the raw group shows below.
    EXPECT_EQ(camerasOf(groups[0]), (Cameras{{"A", 1}}));
    const auto group = s.readGroup(id);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->at("C"), "3");

    // A group whose cameras all left is still listed, with no cameras.
    const auto none = s.readAll({});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(none[0].cameraList.empty());
}

TEST_F(QuadStoreTest, ReadingFollowsTheStoredForm) {
    // Written by hand: ids of different lengths, a group without a name, odd tile texts, a
    // three-character key other than "ZQC", and members that are not groups at all.
    defaults().set("quadScreenLocalKeyann", Json::parse(R"({
        "1700000002": {"ZQC": "Later", "A": "2"},
        "999999999":  {"ZQC": "Nine", "A": "12x", "B": "x"},
        "1700000001": {"ABC": "Named by length", "B": 4},
        "1000000000": {"A": "1"},
        "1100000000": "not a group"
    })"));
    const auto groups = store().readAll({"A", "B"});
    std::vector<std::string> ids;
    for (const auto& g : groups)
        ids.push_back(g.timeStamp);
    // Text order: the nine-digit id beginning with 9 comes after every ten-digit id.
    EXPECT_EQ(ids, (std::vector<std::string>{"1000000000", "1100000000", "1700000001", "1700000002",
                                             "999999999"}));
    // Group 1000000000 has no three-character key, so its name stays unset rather than becoming an
    // empty string.
    EXPECT_FALSE(groups[0].groupName);
    EXPECT_EQ(camerasOf(groups[0]), (Cameras{{"A", 1}}));
    // The entry whose value is a plain string is still listed under its id, with no cameras.
    EXPECT_TRUE(groups[1].cameraList.empty());
    EXPECT_EQ(groups[2].groupName, "Named by length");
    // The tile was stored as the number 4 instead of text and is read all the same.
    EXPECT_EQ(camerasOf(groups[2]), (Cameras{{"B", 4}}));
    // "12x" gives 12 and "x" gives 0; a camera with an unreadable tile stays in the record with
    // index 0 instead of being dropped.
    EXPECT_EQ(camerasOf(groups[4]), (Cameras{{"A", 12}, {"B", 0}}));
}

// Parsing starts at the first character and skips neither blanks nor a sign, so " 2" and "-1" both
// give 0. The long run of nines comes back as eighteen nines, which fits a signed 64-bit integer
// where nineteen would not.
TEST_F(QuadStoreTest, TileIndexTakesTheLeadingDigits) {
    const struct {
        const char* text;
        std::int64_t index;
    } cases[] = {{"1", 1}, {"4", 4},  {"12x", 12}, {"x3", 0},
                 {"", 0},  {" 2", 0}, {"-1", 0},   {"99999999999999999999999", 999999999999999999}};
    for (const auto& c : cases)
        EXPECT_EQ(QuadGroupStore::tileIndex(c.text), c.index) << c.text;
}

TEST_F(QuadStoreTest, SavingAnEditedGroupReplacesItUnderItsId) {
    auto s = store();
    const std::string id = s.saveGroup("Yard", {{"A", 1}, {"B", 2}}, std::nullopt);
    // The clock is moved far ahead so that an id taken from the time would be 1800000000; getting
    // the old id back proves that the one passed in is used.
    auto later = store("ann", 1800000000.0);
    NoticeRecorder notices("shouldUpdateQuadTable");
    EXPECT_EQ(later.saveGroup("Yard  east ", {{"C", 3}}, id), id);
    EXPECT_EQ(notices.objects, std::vector<std::string>{id});
    const auto group = later.readGroup(id);
    ASSERT_TRUE(group);
    // The new content replaces the old whole: A and B are gone, not merged with C. The name keeps
    // its double and trailing spaces untrimmed.
    EXPECT_EQ(*group, (QuadGroupStore::Group{{"C", "3"}, {"ZQC", "Yard  east "}}));

    // An id removed meanwhile is stored again with the saved content.
    later.removeGroup(id);
    EXPECT_FALSE(later.readGroup(id));
    EXPECT_EQ(later.saveGroup("Back", {{"A", 1}}, id), id);
    ASSERT_TRUE(later.readGroup(id));
    EXPECT_EQ(later.readGroup(id)->at("ZQC"), "Back");
}

TEST_F(QuadStoreTest, RemovingACamera) {
    const struct {
        const char* name;
        Json group;
        const char* deviceId;
        bool groupDeleted;
        Json left;  // the stored group afterwards (null: removed)
    } cases[] = {
        {"one of two", Json::parse(R"({"ZQC":"G","A":"1","B":"2"})"), "A", false,
         Json::parse(R"({"ZQC":"G","B":"2"})")},
        {"the last one", Json::parse(R"({"ZQC":"G","A":"1"})"), "A", true, nullptr},
        // A camera that left the account still counts: the group keeps its other entry.
        {"unknown id", Json::parse(R"({"ZQC":"G","A":"1","GONE":"2"})"), "X", false,
         Json::parse(R"({"ZQC":"G","A":"1","GONE":"2"})")},
        // The name entry is never taken for a camera.
        {"name key", Json::parse(R"({"ZQC":"G","A":"1","B":"2"})"), "ZQC", false,
         Json::parse(R"({"ZQC":"G","A":"1","B":"2"})")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes the entry afresh, so no case depends on what the one before left. The
        // second group has a name and no cameras, and must survive the removal in its neighbour.
        defaults().set("quadScreenLocalKeyann",
                       Json{{"1700000000", c.group}, {"1700000005", {{"ZQC", "Other"}}}});
        NoticeRecorder notices("shouldUpdateQuadTable");
        auto s = store();
        const auto posted = s.removeCamera("1700000000", c.deviceId);
        // The returned value and the notice's object agree: the group's id while the group
        // remains, even if nothing was removed, or the fixed deletion text once its last camera is
        // gone.
        const std::string expected = c.groupDeleted ? "kquadDeletedNotificationName" : "1700000000";
        EXPECT_EQ(posted, expected);
        EXPECT_EQ(notices.objects, std::vector<std::string>{expected});
        const auto entry = *defaults().object("quadScreenLocalKeyann");
        if (c.left.is_null()) {
            EXPECT_FALSE(entry.contains("1700000000"));
        } else {
            EXPECT_EQ(entry.at("1700000000"), c.left);
        }
        EXPECT_TRUE(entry.contains("1700000005"));
    }

    NoticeRecorder notices("shouldUpdateQuadTable");
    // An unknown group gives an empty result and no notice, unlike an unknown camera in a known
    // group.
    EXPECT_FALSE(store().removeCamera("1234", "A"));
    EXPECT_TRUE(notices.objects.empty());
}

TEST_F(QuadStoreTest, RemovingAGroupPostsNothing) {
    auto s = store();
    const std::string id = s.saveGroup("G", {{"A", 1}}, std::nullopt);
    NoticeRecorder notices("shouldUpdateQuadTable");
    s.removeGroup(id);
    // Removing an id that isn't stored is a quiet no-op.
    s.removeGroup("not stored");
    EXPECT_TRUE(notices.objects.empty());
    EXPECT_TRUE(s.readAll({"A"}).empty());
}

TEST_F(QuadStoreTest, EnsureEntryStoresAnEmptyListOnlyWhenNoneExists) {
    auto s = store();
    s.ensureEntry();
    EXPECT_EQ(defaults().object("quadScreenLocalKeyann"), Json::object());
    const std::string id = s.saveGroup("G", {{"A", 1}}, std::nullopt);
    // A second call must leave the saved group alone rather than reset the entry to an empty
    // object.
    s.ensureEntry();
    EXPECT_TRUE(s.readGroup(id));
}

TEST_F(QuadStoreTest, EachUserHasAListOfHisOwn) {
    auto ann = store("ann");
    // Both stores run at the same second, so both groups get the id 1700000000 and only the user's
    // own key keeps them apart.
    auto bob = store("bob", 1700000000.0);
    ann.saveGroup("Ann's", {{"A", 1}}, std::nullopt);
    bob.saveGroup("Bob's", {{"A", 2}}, std::nullopt);
    const auto a = ann.readAll({"A"});
    const auto b = bob.readAll({"A"});
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(a[0].groupName, "Ann's");
    EXPECT_EQ(b[0].groupName, "Bob's");
    EXPECT_EQ(camerasOf(b[0]), (Cameras{{"A", 2}}));
    bob.removeCamera(b[0].timeStamp, "A");
    // Removing Bob's only camera deletes his group; Ann's group with the same id has to remain.
    EXPECT_EQ(ann.readAll({"A"}).size(), 1u);
    EXPECT_TRUE(bob.readAll({"A"}).empty());
}

// Groups are on disk at once and a later run (a new build of the program included) reads
// them from the file as they were.
TEST_F(QuadStoreTest, GroupsOutliveTheProcessAndAreReadableByPython) {
    auto s = store();
    const std::string first = s.saveGroup("  Garden  ", {{"CAM-1", 1}, {"CAM-4", 4}}, std::nullopt);
    const std::string second = s.saveGroup("Kitchen", {{"CAM-2", 2}}, std::nullopt);

    // A second defaults object on the same file sees only what has reached the disk, while the
    // first is still open.
    platform::UserDefaults reopened(file());
    const auto groups = QuadGroupStore(reopened, "ann").readAll({"CAM-1", "CAM-2", "CAM-4"});
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].groupName, "  Garden  ");
    EXPECT_EQ(groups[1].timeStamp, second);

    // The script tells cameras from the name by key length, so the camera ids used here must not
    // be three characters long. Its assert also checks that tiles are stored as text.
    const auto script = dir() / "read.py";
    std::ofstream(script) << R"(import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    entry = json.load(f)["quadScreenLocalKeyann"]
for gid in sorted(entry):
    g = entry[gid]
    cams = ",".join(f"{k}={v}" for k, v in sorted(g.items()) if len(k) != 3)
    assert all(isinstance(v, str) for v in g.values())
    print(f"{gid}|{g['ZQC']}|{cams}")
)";
    const std::string command =
        std::string(ZQ_PYTHON3) + " " + script.string() + " " + file().string();
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[256];
    // Longer lines arrive in pieces of up to 255 characters, which appending joins again.
    while (std::fgets(buf, sizeof buf, pipe))
        out += buf;
    // A failed assert or unreadable JSON makes Python exit with a non-zero status, which shows up
    // here.
    EXPECT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(out, first + "|  Garden  |CAM-1=1,CAM-4=4\n" + second + "|Kitchen|CAM-2=2\n");
}
