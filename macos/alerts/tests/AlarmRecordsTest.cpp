// The alarm and system-message records: decoding of whole replies from JSON fixtures, the
// derived answers as tables, and the two date texts against Python's datetime in three zones.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "macos/alerts/AlarmModel.h"
#include "macos/alerts/SystemMsgModel.h"
#include "macos/support/ResultModel.h"

namespace {

// ZQ_SOURCE_DIR is not defined in the sources here; the build has to supply it as a string literal
// for the path to be formed.
platform::Json fixture(const std::string& name) {
    std::ifstream in(std::string(ZQ_SOURCE_DIR) + "/macos/alerts/tests/fixtures/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return platform::Json::parse(text.str());
}

// Goes through NetDecodable, so the fixtures are whole replies with their "result" wrapper and not
// bare records. A failed parse is reported and an empty record returned, which lets the caller's
// own checks fail normally instead of dereferencing an empty optional.
template <class R>
R decode(const platform::Json& reply) {
    auto parsed = NetDecodable<R>::parse(reply);
    EXPECT_TRUE(parsed.record);
    return parsed.record.value_or(R{});
}

// Takes tags as a pointer so that nullptr can stand for an entry with no tag at all, which is
// different from an entry with an empty tag.
AlarmSummaryModel entry(const char* tags, std::optional<std::string> url) {
    AlarmSummaryModel e;
    if (tags) {
        e.tags = tags;
    }
    e.url = std::move(url);
    return e;
}

TEST(AlarmRecords, DecodesTheDayListReply) {
    const auto list = decode<AlarmListModel>(fixture("alarms-list.json"));
    EXPECT_EQ(list.cts, "1678000000000");
    EXPECT_EQ(list.ctime, "20230305000000");
    // ASSERT and not EXPECT: the elements are accessed below, and going on without the list would
    // dereference an empty optional. The size check likewise covers the indexes 0 and 2.
    ASSERT_TRUE(list.alarms);
    ASSERT_EQ(list.alarms->size(), 3u);

    const AlarmModel& a = list.alarms->at(0);
    EXPECT_EQ(a.did, "c1");
    EXPECT_EQ(a.ats, "0");
    EXPECT_EQ(a.cdate, "20230304");
    EXPECT_EQ(a.duration, "12");  // a number read into a text field
    EXPECT_EQ(a.tsStart, "1");
    EXPECT_EQ(a.groupId, "g");
    EXPECT_TRUE(a.haveRead);        // "yes"
    EXPECT_EQ(a.triggerSource, 2);  // a numeric text
    ASSERT_EQ(a.images->size(), 3u);
    EXPECT_EQ(a.images->at(1).tags, "original");
    ASSERT_EQ(a.cognitives->size(), 1u);
    EXPECT_EQ(a.cognitives->at(0).value, "7");
    EXPECT_EQ(a.cognitives->at(0).confidence, 90);
    EXPECT_EQ(a.cognitives->at(0).type, "humanoid");

    // Absent members stay absent; haveRead keeps its initial value.
    const AlarmModel& bare = list.alarms->at(2);
    EXPECT_FALSE(bare.did);
    EXPECT_FALSE(bare.images);
    EXPECT_FALSE(bare.triggerSource);
    EXPECT_FALSE(bare.haveRead);
}

TEST(AlarmRecords, MissingListIsNotAnEmptyList) {
    const auto none = decode<AlarmsModel>(platform::Json::parse(R"({"status":"ok","result":{}})"));
    // Tests the presence of the optional, not its size. Code that reads the record can thus tell a
    // reply without "alarms" from one that says there are none.
    EXPECT_FALSE(none.alarms);
    const auto empty =
        decode<AlarmsModel>(platform::Json::parse(R"({"status":"ok","result":{"alarms":[]}})"));
    ASSERT_TRUE(empty.alarms);
    EXPECT_TRUE(empty.alarms->empty());
    const auto calendar = decode<AlarmsCalendarModel>(
        platform::Json::parse(R"({"status":"ok","result":{"cdates":["20230226","20230302"]}})"));
    // The dates must come out in the order of the reply; nothing sorts them.
    EXPECT_EQ(calendar.cdates, (std::vector<std::string>{"20230226", "20230302"}));
}

// One list is used as both images and avs, so each row checks two searches. coverImage takes the
// first entry tagged "original" or "thumbnail", and videoUrl the first tagged "video".
TEST(AlarmRecords, CoverImageAndVideoUrlTables) {
    struct Case {
        const char* name;
        std::optional<std::vector<AlarmSummaryModel>> list;
        std::optional<std::string> cover;  // coverImage() on images
        std::optional<std::string> video;  // videoUrl() on avs
    };
    using L = std::vector<AlarmSummaryModel>;
    // List order decides, not a preference between the two picture tags: with "original" ahead the
    // cover is "o", and with the two swapped it is "t". In the row "match without url stops" the
    // first match has no url, so the search ends with nothing and neither "t" nor "v2" is used.
    const Case cases[] = {
        {"absent list", std::nullopt, std::nullopt, std::nullopt},
        {"empty list", L{}, std::nullopt, std::nullopt},
        {"video, original, thumbnail",
         L{entry("video", "v"), entry("original", "o"), entry("thumbnail", "t")}, "o", "v"},
        {"thumbnail before original", L{entry("thumbnail", "t"), entry("original", "o")}, "t",
         std::nullopt},
        {"letter case and blank",
         L{entry("Thumbnail", "a"), entry("original ", "b"), entry("VIDEO", "c")}, std::nullopt,
         std::nullopt},
        {"match without url stops",
         L{entry("original", std::nullopt), entry("thumbnail", "t"), entry("video", std::nullopt),
           entry("video", "v2")},
         std::nullopt, std::nullopt},
        {"untagged entry skipped",
         L{entry(nullptr, "u"), entry("thumbnail", "t"), entry("video", "v")}, "t", "v"},
    };
    for (const Case& c : cases) {
        AlarmModel alarm;
        alarm.images = c.list;
        alarm.avs = c.list;
        EXPECT_EQ(alarm.coverImage(), c.cover) << c.name;
        EXPECT_EQ(alarm.videoUrl(), c.video) << c.name;
        // The screens' rule: the same entry, "" where there is none.
        EXPECT_EQ(coverImageUrl(c.list), c.cover.value_or("")) << c.name;
    }
}

// The trigger comes through only in the doorbell rows: 2 and 4 for batteryDoorbell, 2 for
// stationDoorbell. Each other row falls back to 1, be it for the trigger (3 or none), the kind or
// an absent kind. The last row shows that a missing did also gives 1, although a doorbell kind is
// passed in.
TEST(AlarmRecords, AlarmTypeTable) {
    struct Case {
        std::optional<std::string> did;
        std::optional<DeviceModeType> kind;
        std::optional<std::int64_t> trigger;
        int expected;
    };
    const Case cases[] = {
        {"c5", DeviceModeType::batteryDoorbell, 2, 2},
        {"c5", DeviceModeType::batteryDoorbell, 4, 4},
        {"c5", DeviceModeType::batteryDoorbell, 3, 1},
        {"c5", DeviceModeType::batteryDoorbell, std::nullopt, 1},
        {"c6", DeviceModeType::stationDoorbell, 2, 2},
        {"c1", DeviceModeType::ipc, 4, 1},
        {"c3", DeviceModeType::stationBattery, 2, 1},
        {"zz", std::nullopt, 2, 1},
        {std::nullopt, DeviceModeType::batteryDoorbell, 2, 1},
    };
    for (const Case& c : cases) {
        AlarmModel alarm;
        alarm.did = c.did;
        alarm.triggerSource = c.trigger;
        EXPECT_EQ(alarm.alarmType(c.kind), c.expected)
            << c.did.value_or("-") << " " << c.trigger.value_or(-1);
    }
    EXPECT_EQ(AlarmTypeFromRawValue(2), AlarmType::visitorCall);
    // The conversion itself has no fallback: 3 gives nullopt here, while alarmType answers 1 for
    // the same trigger in the table above.
    EXPECT_FALSE(AlarmTypeFromRawValue(3));
    EXPECT_FALSE(AlarmTypeFromRawValue(0));
}

// An alarm counts as unread in just one case: ats is exactly "0" and haveRead is false. An empty,
// padded or absent ats counts as read, so incomplete data does not show up as something new.
TEST(AlarmRecords, ReadState) {
    struct Case {
        std::optional<std::string> ats;
        bool haveRead;
        bool expected;
    };
    const Case cases[] = {{"0", false, false}, {"0", true, true},   {"1", false, true},
                          {"", false, true},   {" 0", false, true}, {std::nullopt, false, true}};
    for (const Case& c : cases) {
        AlarmModel alarm;
        alarm.ats = c.ats;
        alarm.haveRead = c.haveRead;
        EXPECT_EQ(alarm.alarmHaveRead(), c.expected) << c.ats.value_or("(unset)");
    }
}

TEST(SystemMsgRecords, DecodesTheListAndDerivesTheFirstEntries) {
    const auto list = decode<SystemMsgListModel>(fixture("sysmsg-list.json"));
    ASSERT_TRUE(list.messages);
    ASSERT_EQ(list.messages->size(), 2u);
    const SystemMsgModel& first = list.messages->at(0);
    EXPECT_EQ(first.locale, "en_US");
    EXPECT_EQ(first.appVendorCode, "OVN");
    EXPECT_EQ(first.params, "p");
    EXPECT_EQ(first.images->at(0)._id, "i1");
    EXPECT_EQ(first.detailImageUrl(), "https://example.test/1.png");
    // Both answers come from the same first action: actionUrl reads its url, popAction its tags.
    EXPECT_EQ(first.actionUrl(), MessagePushAction::MallHome);
    EXPECT_EQ(first.popAction(), PopActionEnum::Web);

    // Only the first picture and the first action count.
    const SystemMsgModel& second = list.messages->at(1);
    EXPECT_EQ(second.title, "5");
    EXPECT_FALSE(second.detailImageUrl());
    EXPECT_FALSE(second.actionUrl());
    EXPECT_EQ(second.popAction(), PopActionEnum::None);

    const auto empty = decode<SystemMsgListModel>(
        platform::Json::parse(R"({"status":"ok","result":{"messages":[]}})"));
    ASSERT_TRUE(empty.messages);
    EXPECT_TRUE(empty.messages->empty());
    // Same distinction as for alarms: without the member the list is absent, while "messages": []
    // gives a present, empty list.
    EXPECT_FALSE(decode<SystemMsgListModel>(platform::Json::parse(R"({"status":"ok","result":{}})"))
                     .messages);
    const auto one = decode<SysMsgGoModel>(
        platform::Json::parse(R"({"status":"ok","result":{"message":{"title":"T"}}})"));
    EXPECT_EQ(one.message->title, "T");
}

TEST(SystemMsgRecords, StatusAndEnumerationTables) {
    for (const auto& [status, expected] :
         std::initializer_list<std::pair<std::optional<std::string>, bool>>{
             {"1", true},
             {"0", false},
             {"01", false},
             {" 1", false},
             {"", false},
             {std::nullopt, false}}) {
        SystemMsgStatusModel model;
        model.status = status;
        EXPECT_EQ(model.haveNewMessage(), expected) << status.value_or("(unset)");
    }
    struct Act {
        std::optional<std::string> url, tags;
        std::optional<MessagePushAction> action;
        PopActionEnum pop;
    };
    const Act acts[] = {
        {"app://purchaseCloudStorage", "app", MessagePushAction::PurchaseCloudStorage,
         PopActionEnum::InApp},
        {"app://aboutCloudStorage", "none", MessagePushAction::AboutCloudStorage,
         PopActionEnum::None},
        {"app://systemMessage", "web", MessagePushAction::SystemMessage, PopActionEnum::Web},
        {"app://cloudStorageHome", "APP", MessagePushAction::CloudStorageHome, PopActionEnum::None},
        {"App://mallHome", " web", std::nullopt, PopActionEnum::None},
        {std::nullopt, std::nullopt, std::nullopt, PopActionEnum::None},
    };
    for (const Act& a : acts) {
        SystemMsgModel message;
        SystemImageModel act;
        act.url = a.url;
        act.tags = a.tags;
        message.acts = std::vector<SystemImageModel>{act};
        EXPECT_EQ(message.actionUrl(), a.action) << a.url.value_or("(unset)");
        EXPECT_EQ(message.popAction(), a.pop) << a.tags.value_or("(unset)");
    }
    SystemMsgModel none;
    // A present but empty list has to be handled like an absent one, since there is no front entry
    // to read.
    none.acts = std::vector<SystemImageModel>{};
    EXPECT_FALSE(none.actionUrl());
    EXPECT_EQ(none.popAction(), PopActionEnum::None);
    // The opposite direction, from enumerator to text, for one entry of each table.
    EXPECT_EQ(rawValue(MessagePushAction::MallHome), "app://mallHome");
    EXPECT_EQ(rawValue(PopActionEnum::InApp), "app");
}

// What Python's datetime writes for the inputs in a zone: one line per input.
std::vector<std::string> pythonDates(const char* zone, const std::string& script) {
    // The TZ= prefix sets the zone for the child process alone; this process keeps its own until
    // setenv below. The script is wrapped in single quotes for the shell, so it must not contain
    // one, which is why its Python strings use double quotes.
    const std::string command =
        std::string("TZ=") + zone + " " + ZQ_PYTHON3 + " -c '" + script + "'";
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        // An empty result makes the caller's line count check fail, so a child that could not be
        // started is not taken for agreement.
        return lines;
    }
    std::array<char, 256> buffer{};
    // One read takes up to 255 characters. The date lines are 16 characters long, so each arrives
    // whole and becomes one element.
    while (fgets(buffer.data(), buffer.size(), pipe)) {
        std::string line(buffer.data());
        // The newline that print adds has to go, as the texts compared with these lines have none.
        while (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    pclose(pipe);
    return lines;
}

TEST(AlarmDates, CreateDateAndAlertTimeAgreeWithPython) {
    // Milliseconds: the epoch, one before a minute starts, a summer and a winter moment, a
    // negative time, and values that give no text.
    const std::vector<std::string> stamps = {"0", "1678017599999", "1688169600000", "1700000000123",
                                             "-1500"};
    const std::vector<std::string> ctimes = {"20230304235959", "20230702123000", "20231105013000",
                                             "20240229000000"};
    std::string script = "import datetime\n";
    for (const std::string& s : stamps) {
        // Dividing and cutting to whole seconds drops the milliseconds instead of rounding:
        // "1678017599999" becomes 1678017599, which is 2023.03.05 11:59 in UTC, where rounding
        // would give 12:00. "-1500" becomes -1, a moment just before the epoch.
        script += "print(datetime.datetime.fromtimestamp(int(float(\"" + s +
                  "\")/1000)).strftime(\"%Y.%m.%d %H:%M\"))\n";
    }
    for (const std::string& c : ctimes) {
        // A ctime is read as local wall-clock time, so its expected text is the same in the three
        // zones. "20231105013000" falls in the hour that New York passes through twice when summer
        // time ends, and "20240229000000" is a leap day.
        script += "print(datetime.datetime.strptime(\"" + c +
                  "\", \"%Y%m%d%H%M%S\").strftime(\"%Y-%m-%d %H:%M\"))\n";
    }
    const char* saved = std::getenv("TZ");
    // Copied before the zone is changed, because setenv may invalidate the text that getenv
    // returned. The pointer is used later only to tell whether TZ was set at all.
    const std::string before = saved ? saved : "";
    for (const char* zone : {"UTC", "Asia/Tokyo", "America/New_York"}) {
        const auto expected = pythonDates(zone, script);
        // Expects 5 + 4 = 9 lines and guards the indexes below; a script that stopped early is
        // reported with its zone.
        ASSERT_EQ(expected.size(), stamps.size() + ctimes.size()) << zone;
        setenv("TZ", zone, 1);
        // Makes the C library take over the new TZ, so the conversions below work in the zone the
        // child process used.
        tzset();
        for (size_t i = 0; i < stamps.size(); ++i) {
            SystemMsgModel message;
            message.cts = stamps[i];
            EXPECT_EQ(message.createDate(), expected[i]) << zone << " " << stamps[i];
        }
        for (size_t i = 0; i < ctimes.size(); ++i) {
            AlarmModel alarm;
            alarm.ctime = ctimes[i];
            EXPECT_EQ(alarm.alertTime("yyyy-MM-dd HH:mm"), expected[stamps.size() + i])
                << zone << " " << ctimes[i];
        }
    }
    // An unset TZ and an empty one are different settings, so the earlier state is restored by
    // unsetting where there was no value. The tzset that follows makes it effective for the tests
    // that run afterwards.
    if (saved) {
        setenv("TZ", before.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();

    SystemMsgModel bad;
    EXPECT_FALSE(bad.createDate());
    bad.cts = "abc";
    EXPECT_FALSE(bad.createDate());
    // 1e400 is beyond the range of a double, so the input is a well-formed number that still must
    // give no date.
    bad.cts = "1e400";
    EXPECT_FALSE(bad.createDate());
    AlarmModel alarm;
    // alertTime reports failure as an empty text, whereas createDate returns nullopt.
    EXPECT_EQ(alarm.alertTime("yyyy-MM-dd HH:mm"), "");
    // A plausible date, but not the 14 digits of year to second used by the ctimes above.
    alarm.ctime = "2023-03-04";
    EXPECT_EQ(alarm.alertTime("yyyy-MM-dd HH:mm"), "");
}

}  // namespace
