// The time-zone catalogue: decoding a "v1/timezones" reply, its offsets against the system's
// zone database (Python's zoneinfo over /usr/share/zoneinfo), and its archive file.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "macos/settings/TimezoneCatalogue.h"

namespace {

using platform::Json;

// Loads the recorded reply that three of the tests decode. A missing file reads as empty text, and
// a failed parse is recorded by EXPECT_TRUE without stopping, so a default Json goes back and the
// caller's own assertions end the test.
Json loadReply() {
    std::ifstream in(std::string(ZQ_SOURCE_DIR) + "/macos/settings/tests/fixtures/timezones.json");
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto json = platform::parse(text);
    EXPECT_TRUE(json);
    return json ? *json : Json();
}

// The catalogue of a reply, read as the request road reads it.
std::optional<TimezoneCatalogue> catalogueOf(const Json& reply) {
    const auto parsed = NetDecodable<TimezoneListModel>::parse(reply);
    if (!parsed.record) {
        return std::nullopt;
    }
    return TimezoneCatalogue::from(*parsed.record);
}

// Standard offsets in minutes east of UTC, as Python's zoneinfo reads the system database.
std::map<std::string, long> zoneinfoOffsets(const std::vector<std::string>& names) {
    // The script sits in single quotes for the shell, so it may hold double quotes and newlines
    // but no single quote. Taking dst() from utcoffset() gives the standard offset even where
    // January is summer: Sydney has 660 - 60 = 600.
    std::string command =
        std::string(ZQ_PYTHON3) +
        " -c 'import sys, zoneinfo, datetime\n"
        "zoneinfo.reset_tzpath([\"/usr/share/zoneinfo\"])\n"
        "for n in sys.argv[1:]:\n"
        "    d = datetime.datetime(2024, 1, 15, 12, tzinfo=zoneinfo.ZoneInfo(n))\n"
        "    print(n, int((d.utcoffset() - d.dst()).total_seconds() // 60))'";
    for (const std::string& name : names) {
        command += " " + name;  // names of the fixture: letters, "/", "_" only
    }
    std::map<std::string, long> out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        return out;
    }
    // The scan width of 127 leaves one byte for the terminator, so the two numbers must change
    // together.
    char name[128];
    long minutes = 0;
    // Stops at the end of output or at the first line that is not a name and a number. If Python
    // fails on a zone, the map stays short, and the caller's size check reports it.
    while (std::fscanf(pipe, "%127s %ld", name, &minutes) == 2) {
        out[name] = minutes;
    }
    ::pclose(pipe);
    return out;
}

TEST(TimezoneCatalogueTest, OffsetsAgreeWithTheSystemZoneDatabase) {
    const auto catalogue = catalogueOf(loadReply());
    ASSERT_TRUE(catalogue && catalogue->timeZones);
    std::vector<std::string> names;
    for (const TimezoneModel& zone : *catalogue->timeZones) {
        ASSERT_TRUE(zone.tzName);
        names.push_back(*zone.tzName);
    }
    const auto offsets = zoneinfoOffsets(names);
    // Catches a failed popen or a script that broke off. A name listed twice would fail here too,
    // because the map keeps one entry for both.
    ASSERT_EQ(offsets.size(), names.size());
    for (const TimezoneModel& zone : *catalogue->timeZones) {
        SCOPED_TRACE(*zone.tzName);
        ASSERT_TRUE(zone.tzValue);
        // tzValue is text holding minutes, so "480" must match 480. Text that is no number makes
        // stol throw, which also fails the test.
        EXPECT_EQ(std::stol(*zone.tzValue), offsets.at(*zone.tzName));
    }
}

TEST(TimezoneCatalogueTest, DecodesZonesAndDistrictsAbsentAndEmpty) {
    const auto catalogue = catalogueOf(loadReply());
    ASSERT_TRUE(catalogue);
    // Comparing an optional with a plain value is false when it is unset, so these checks prove
    // presence as well as content.
    EXPECT_EQ(catalogue->version, "7");
    ASSERT_TRUE(catalogue->timeZones);
    EXPECT_EQ(catalogue->timeZones->size(), 13u);
    const TimezoneModel& first = catalogue->timeZones->front();
    EXPECT_EQ(first.tzGmt, "GMT+08:00");
    EXPECT_EQ(first.zh, "中国标准时间");
    EXPECT_EQ(first.jp, "China (jp)");
    ASSERT_TRUE(catalogue->tzDistricts);
    EXPECT_EQ(catalogue->tzDistricts->at(1).en, "New York");
    // A language the reply leaves out must stay unset rather than become empty text.
    EXPECT_FALSE(catalogue->tzDistricts->at(1).ko);

    // An absent list and an empty one must stay distinct: the first row expects no value, the
    // second a size of 0. The third row also leaves out timeZones, which must not stop the
    // decoding.
    struct Case {
        const char* result;
        std::optional<size_t> districts;
    } cases[] = {
        {R"({"version":"1","timeZones":[]})", std::nullopt},
        {R"({"version":"1","timeZones":[],"tzDistricts":[]})", 0},
        {R"({"version":"1","tzDistricts":[{"tzName":"x"}]})", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        const auto decoded = catalogueOf(
            *platform::parse(std::string(R"({"status":"ok","result":)") + c.result + "}"));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->tzDistricts ? std::optional(decoded->tzDistricts->size()) : std::nullopt,
                  c.districts);
    }
}

class TimezoneArchiveTest : public ::testing::Test {
  protected:
    // The random suffix gives each test its own folder, so runs at the same time do not see each
    // other's files and the count of directory entries stays meaningful.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("zq-tz-archive-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
};

TEST_F(TimezoneArchiveTest, RoundTripKeepsTheArchivedFieldsOnly) {
    const auto catalogue = catalogueOf(loadReply());
    ASSERT_TRUE(catalogue);
    const auto file = dir_ / "timezones.json";
    ASSERT_TRUE(catalogue->writeArchive(file));
    // Written in one piece: no temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                            std::filesystem::directory_iterator()),
              1);
    const auto back = TimezoneCatalogue::readArchive(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->version, "7");
    ASSERT_TRUE(back->timeZones && back->tzDistricts);
    ASSERT_EQ(back->timeZones->size(), catalogue->timeZones->size());
    for (size_t i = 0; i < back->timeZones->size(); ++i) {
        const TimezoneModel& was = catalogue->timeZones->at(i);
        const TimezoneModel& is = back->timeZones->at(i);
        EXPECT_EQ(is.tzGmt, was.tzGmt);
        EXPECT_EQ(is.tzName, was.tzName);
        EXPECT_EQ(is.tzString, was.tzString);
        EXPECT_EQ(is.tzUtc, was.tzUtc);
        EXPECT_EQ(is.tzValue, was.tzValue);
        // The display names are not archived.
        for (const auto* name :
             {&is.en, &is.zh, &is.fr, &is.de, &is.es, &is.pt, &is.jp, &is.it, &is.ko, &is.tr}) {
            EXPECT_FALSE(*name);
        }
    }
    // Districts keep all twelve fields, unset ones unset.
    Json was = Json::array(), is = Json::array();
    // Turning both sides into JSON compares whole districts at once, including which fields are
    // unset.
    for (size_t i = 0; i < catalogue->tzDistricts->size(); ++i) {
        Json a = Json::object(), b = Json::object();
        to_json(a, catalogue->tzDistricts->at(i));
        to_json(b, back->tzDistricts->at(i));
        was.push_back(a);
        is.push_back(b);
    }
    EXPECT_EQ(is, was);
    // Counting the keys catches a field that to_json leaves out on both sides, which the equality
    // above could not show.
    EXPECT_EQ(was[0].size(), 12u);

    // An unset list stays unset; a rewrite replaces the file.
    TimezoneCatalogue sparse;
    // Creates a present but empty list while version and timeZones stay unset, so one archive
    // covers both states.
    sparse.tzDistricts.emplace();
    ASSERT_TRUE(sparse.writeArchive(file));
    const auto sparseBack = TimezoneCatalogue::readArchive(file);
    ASSERT_TRUE(sparseBack);
    EXPECT_FALSE(sparseBack->version);
    EXPECT_FALSE(sparseBack->timeZones);
    ASSERT_TRUE(sparseBack->tzDistricts);
    EXPECT_TRUE(sparseBack->tzDistricts->empty());
}

TEST_F(TimezoneArchiveTest, WrongKindsAndUnknownClassesAreLeftUnset) {
    // The flags say whether a catalogue comes back and which of its three members are set. A wrong
    // kind unsets just that member; a list element of another class drops its whole list, while a
    // wrong kind inside a zone costs only that field. A root of another class or an array gives no
    // catalogue.
    struct Case {
        const char* archive;
        bool catalogue;
        bool version;
        bool zones;
        bool districts;
    } cases[] = {
        {R"({"$class":"TimezoneListModel","version":7,"timeZones":null,"tzDistricts":[]})", true,
         false, false, true},
        {R"({"$class":"TimezoneListModel","version":"7",
             "timeZones":[{"$class":"TZDistrictModel","tzName":"x"}]})",
         true, true, false, false},
        {R"({"$class":"TimezoneListModel","timeZones":[{"$class":"TimezoneModel","tzValue":480}],
             "tzDistricts":"none"})",
         true, false, true, false},
        {R"({"$class":"Other","version":"7"})", false, false, false, false},
        {R"(["TimezoneListModel"])", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        const auto back = TimezoneCatalogue::decodeArchive(*platform::parse(c.archive));
        ASSERT_EQ(back.has_value(), c.catalogue);
        if (!back) {
            // Without a catalogue there are no members to check, so the other flags of such a row
            // are not read.
            continue;
        }
        EXPECT_EQ(back->version.has_value(), c.version);
        EXPECT_EQ(back->timeZones.has_value(), c.zones);
        EXPECT_EQ(back->tzDistricts.has_value(), c.districts);
        if (back->timeZones && !back->timeZones->empty()) {
            EXPECT_FALSE(back->timeZones->front().tzValue);  // a number is no text
        }
    }

    EXPECT_FALSE(TimezoneCatalogue::readArchive(dir_ / "missing.json"));
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // read below.
    std::ofstream(dir_ / "garbage.json") << "not json {";
    EXPECT_FALSE(TimezoneCatalogue::readArchive(dir_ / "garbage.json"));
    // Writing does not create missing parent folders; it reports failure instead.
    EXPECT_FALSE(TimezoneCatalogue().writeArchive(dir_ / "no-such-folder" / "tz.json"));
}

}  // namespace
