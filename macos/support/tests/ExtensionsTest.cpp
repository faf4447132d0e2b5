// Text, number, date and URL helpers. Expected date texts and percent-encodings come from
// Python's datetime and urllib (fixtures/make_fixtures.py), under the same pinned TZ.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "macos/support/DateExtensions.h"
#include "macos/support/NumberExtensions.h"
#include "macos/support/TextExtensions.h"
#include "macos/support/UrlExtensions.h"
#include "platform/json/Json.h"

namespace {

using namespace std::chrono;
using std::nullopt;
using std::optional;
using std::string;

// Uses EXPECT because gtest's ASSERT macros return without a value and cannot stand in a function
// that returns one. When the text does not parse, the failure is recorded under the fixture's name
// and a default Json is returned, so the caller has to cope with an empty value.
platform::Json fixture(const char* name) {
    std::ifstream in(std::string(ZQ_SOURCE_DIR) + "/macos/support/tests/fixtures/" + name);
    std::stringstream s;
    s << in.rdbuf();
    auto json = platform::parse(s.str());
    EXPECT_TRUE(json) << name;
    return json ? *json : platform::Json();
}

// The cast drops whatever is finer than the clock's tick, cutting toward zero.
Date at(double seconds) {
    return Date(duration_cast<system_clock::duration>(duration<double>(seconds)));
}

// Both cuts work on the first marker: "a=b=c" splits into "a" and "b=c". A missing or empty marker
// gives nullopt, while a marker at the very start gives a present but empty text.
TEST(Extensions, CutsTextsByMarkers) {
    EXPECT_EQ(subStringFrom("a=b=c", "="), "b=c");
    EXPECT_EQ(subStringTo("a=b=c", "="), "a");
    EXPECT_EQ(subStringTo("a=b=c", "#"), nullopt);
    EXPECT_EQ(subStringFrom("a=b", ""), nullopt);
    EXPECT_EQ(subStringTo("=b", "="), "");
    EXPECT_EQ(substringFromTo("x<y>z", "<", ">"), "y");
    // The closing marker only counts after the opening one, so the same two markers in reverse
    // order give nothing.
    EXPECT_EQ(substringFromTo("x>y<z", "<", ">"), nullopt);
    EXPECT_EQ(substringFromTo("x<y", "<", ">"), nullopt);
    EXPECT_EQ(substringFromOffset("08:30", ":", 2), "30");
    // The length counts characters, not bytes: two accented letters are four bytes. A length
    // beyond the end, as in the next check, gives what is there.
    EXPECT_EQ(substringFromOffset("a:\u00e9\u00e8x", ":", 2), "\u00e9\u00e8");
    EXPECT_EQ(substringFromOffset("a:b", ":", 5), "b");
    EXPECT_EQ(substringFromOffset("ab", ":", 1), nullopt);
    EXPECT_TRUE(ignoreCaseEqual(nullopt, nullopt));
    EXPECT_FALSE(ignoreCaseEqual(string("a"), nullopt));
    // Folding may change the length, as one sharp s equals "SS", so comparing sizes first would be
    // wrong.
    EXPECT_TRUE(ignoreCaseEqual(string("Stra\u00dfe"), string("STRASSE")));
    EXPECT_FALSE(ignoreCaseEqual(string("ab"), string("abc")));
}

// The blank trimmer stops at the first line break from either end, so "\n a \r\n" comes back
// whole, inner blanks included. U+2028, the line separator, counts as a line break, while the
// no-break and ideographic spaces count as blanks.
TEST(Extensions, TrimsBlanksButKeepsLineBreaks) {
    struct Case {
        const char* in;
        const char* white;
        const char* all;
    } cases[] = {
        {"  a b  ", "a b", "a b"},
        {"\ta\t", "a", "a"},
        {"a\n", "a\n", "a"},
        {"\n a \r\n", "\n a \r\n", "a"},
        {"\u00a0\u3000x\u2009", "x", "x"},
        {"\u2028x\u2028", "\u2028x\u2028", "x"},
        {"", "", ""},
        {"   ", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trimWhiteSpace(c.in), c.white) << c.in;
        EXPECT_EQ(trimSpaceAndNewline(c.in), c.all) << c.in;
    }
    EXPECT_TRUE(isEmptyStr(" \t\u00a0"));
    // Emptiness follows the blank trimmer, so a lone line break is content.
    EXPECT_FALSE(isEmptyStr("\n"));
    EXPECT_EQ(trimString("--a-b--", "-"), "a-b");
    EXPECT_EQ(trimString("\u00e9a\u00e9", "\u00e9"), "a");
    EXPECT_EQ(trimAllString("a-b-c", "-"), "abc");
    // One match of "aa" is removed and the single letter left over stays.
    EXPECT_EQ(trimAllString("aaa", "aa"), "a");
}

TEST(Extensions, ParsesWholeTextsOnly) {
    struct IntCase {
        const char* in;
        optional<std::int64_t> out;
    } ints[] = {
        {"42", 42},
        {"+42", 42},
        {"-42", -42},
        {" 42", nullopt},
        {"42 ", nullopt},
        {"4.2", nullopt},
        {"", nullopt},
        {"+", nullopt},
        {"0x10", nullopt},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", nullopt},
        {"\u0664\u0662", nullopt},  // Arabic-Indic digits are not decimal digits here
    };
    for (const auto& c : ints) {
        EXPECT_EQ(toInt(c.in), c.out) << c.in;
    }
    // A comma, words such as inf, hexadecimal forms and an exponent without digits are refused,
    // and so is a value too large for a double. A digit is needed on only one side of the point.
    struct DoubleCase {
        const char* in;
        optional<double> out;
    } doubles[] = {
        {"1.5", 1.5},     {"-1.5", -1.5},   {"+2", 2.0},        {".5", 0.5},        {"5.", 5.0},
        {"1e3", 1000},    {"1E-2", 0.01},   {"", nullopt},      {" 1", nullopt},    {"1 ", nullopt},
        {"1,5", nullopt}, {"inf", nullopt}, {"nan", nullopt},   {"0x1p3", nullopt}, {"1e", nullopt},
        {".", nullopt},   {"-", nullopt},   {"1e999", nullopt},
    };
    for (const auto& c : doubles) {
        EXPECT_EQ(toDouble(c.in), c.out) << c.in;
    }
    EXPECT_EQ(toFloat("0.25"), 0.25f);
    // 1e50 fits a double but not a float, so the narrower range is checked and no infinity is
    // returned.
    EXPECT_EQ(toFloat("1e50"), nullopt);

    // Only blank texts and exactly "0" are false. Everything else is true, even "false" and "00",
    // so callers must not expect the word to be understood.
    struct BoolCase {
        const char* in;
        bool out;
    } bools[] = {{"TRUE", true}, {"true", true}, {"no", true},  {"1", true},     {"yes", true},
                 {"0", false},   {"", false},    {"  ", false}, {"false", true}, {"00", true}};
    for (const auto& c : bools) {
        EXPECT_EQ(toBool(c.in), c.out) << c.in;
    }
}

// Milliseconds are rounded but whole seconds are cut toward zero: 2500 microseconds give 3, while
// 1900 ms give 1 and -1900 ms give -1, where rounding down would give -2.
TEST(Extensions, TimeStampsRoundAsTheProtocolExpects) {
    EXPECT_EQ(milliStamp(at(0.0025)), "3");  // a half rounds away from zero
    EXPECT_EQ(milliStamp(Date(microseconds(2500))), "3");
    EXPECT_EQ(milliStamp(Date(microseconds(2499))), "2");
    EXPECT_EQ(milliStamp(Date(microseconds(-2500))), "-3");
    EXPECT_EQ(milliStamp(Date(microseconds(-2499))), "-2");
    EXPECT_EQ(milliStamp(Date(seconds(1700000000))), "1700000000000");
    EXPECT_EQ(timeStamp(Date(milliseconds(1900))), "1");
    EXPECT_EQ(timeStamp(Date(milliseconds(-1900))), "-1");
    EXPECT_EQ(timeStamp(Date(seconds(1700000000))), "1700000000");
    EXPECT_EQ(cautionTSToString(1.5), "1500");
    EXPECT_EQ(cautionTSToString(0.0016), "2");
}

TEST(Extensions, DateTextsMatchPython) {
    const auto dates = fixture("dates.json");
    // The expected texts hold in this zone only, so a fixture written under another one stops the
    // test before a flood of false mismatches.
    ASSERT_EQ(dates.value("timeZone", ""), "America/New_York");
    int checked = 0;
    for (const auto& c : dates["toDate"]) {
        const string seconds = c["seconds"];
        EXPECT_EQ(toDate(seconds, c["pattern"].get<string>()), c["expected"].get<string>())
            << seconds << " " << c["pattern"];
        ++checked;
    }
    for (const auto& c : dates["milliStampToDate"]) {
        EXPECT_EQ(milliStampToDate(c["millis"].get<string>(), c["pattern"].get<string>()),
                  c["expected"].get<string>())
            << c["millis"];
        ++checked;
    }
    for (const auto& c : dates["postpone"]) {
        const Date start{seconds(c["seconds"].get<std::int64_t>())};
        EXPECT_EQ(postpone(start, c["year"], c["month"], c["days"], c["pattern"].get<string>()),
                  c["expected"].get<string>())
            << c.dump();
        ++checked;
    }
    for (const auto& c : dates["toTimeStamp"]) {
        EXPECT_EQ(toTimeStamp(c["text"].get<string>(), c["pattern"].get<string>()),
                  c["expected"].get<string>())
            << c["text"];
        ++checked;
    }
    // Empty or missing lists would let the loops pass without checking anything; the count
    // prevents that.
    EXPECT_GT(checked, 100);
}

TEST(Extensions, DateEdgeCases) {
    // 1.999 s formats as the moment one second after 1970.
    EXPECT_EQ(milliStampToDate("1999", "yyyy-MM-dd HH:mm:ss"), toDate("1", "yyyy-MM-dd HH:mm:ss"));
    EXPECT_EQ(milliStampToDate("abc", "yyyy"), nullopt);
    // The text is a valid number but far outside what a Date can hold, so it must be refused
    // before conversion.
    EXPECT_EQ(milliStampToDate("1e300", "yyyy"), nullopt);
    EXPECT_EQ(toDate("x", "yyyy"), nullopt);
    EXPECT_EQ(toTimeStamp("2024-13-01", "yyyy-MM-dd"), nullopt);
    EXPECT_EQ(toTimeStamp("20240315x", "yyyyMMdd"), nullopt);
    EXPECT_EQ(toTimeStamp("", "yyyyMMdd"), nullopt);
    // Goes from text to a seconds text, to an integer, to a Date at local midnight, which the
    // formatting checks below depend on.
    const Date jan31 = Date(seconds(*toInt(*toTimeStamp("20230131", "yyyyMMdd"))));
    // A month after 31 January would be 31 February, so the day is pulled back to the last one of
    // that month.
    EXPECT_EQ(postpone(jan31, 0, 1, 0, "yyyy-MM-dd"), "2023-02-28");
    EXPECT_EQ(yyyyMMdd(jan31), "2023-01-31");
    EXPECT_EQ(yyyyMMddHHmm(jan31), "2023-01-31 00:00");
    EXPECT_EQ(HHmm(jan31 + hours(13) + minutes(5)), "13:05");
}

TEST(Extensions, PercentEncodingMatchesPython) {
    for (const auto& c : fixture("urlencoded.json")) {
        EXPECT_EQ(urlEncoded(c["input"].get<string>()), c["expected"].get<string>()) << c["input"];
        EXPECT_EQ(urlDecoded(c["expected"].get<string>()), c["input"].get<string>());
    }
    EXPECT_EQ(urlEncoded("a b&c"), "a%20b&c");
    EXPECT_EQ(urlEncoded("\xff"), "");  // not UTF-8
    // One malformed escape empties the whole result, not just its own part, and so does an escape
    // whose byte is not UTF-8.
    EXPECT_EQ(urlDecoded("%zz"), "");
    EXPECT_EQ(urlDecoded("abc%4"), "");
    EXPECT_EQ(urlDecoded("%ff"), "");
    // A plus sign stays a plus; it is not read as a space the way form data would be.
    EXPECT_EQ(urlDecoded("a+b%2B"), "a+b+");
}

TEST(Extensions, UrlSafeBase64) {
    // The input is already Base64 text, not raw bytes: plus becomes a dash, slash an underscore,
    // and the padding is dropped.
    EXPECT_EQ(safeUrlBase64Encode("ab+/cd=="), "ab-_cd");
    EXPECT_EQ(safeUrlBase64Encode("+/+/"), "-_-_");
    EXPECT_EQ(safeUrlBase64Encode(""), "");
}

TEST(Extensions, BytesAndLists) {
    EXPECT_EQ(stringValue("caf\xc3\xa9"), "caf\u00e9");
    // A lead byte without its continuation is incomplete UTF-8.
    EXPECT_EQ(stringValue("\xc3"), nullopt);
    EXPECT_EQ(stringValue("\xc0\xaf"), nullopt);      // overlong
    EXPECT_EQ(stringValue("\xed\xa0\x80"), nullopt);  // surrogate
    // The length is given because the first byte is zero and would otherwise end the text at once.
    EXPECT_EQ(hexadecimal(string("\x00\x0f\xff", 3)), "000fff");
    EXPECT_EQ(hexadecimal(""), "");
    const std::vector<int> three = {1, 2, 3};
    EXPECT_EQ(elementAt(three, 3), nullopt);
    // The index is signed, so a negative one is refused like one past the end.
    EXPECT_EQ(elementAt(three, -1), nullopt);
    EXPECT_EQ(elementAt(three, 2), 3);
}

}  // namespace
