/*
 * Exercises the JSON functions for reading, writing, parsing and describing failures. A table of
 * member texts is turned into one-member objects, each read into a field of a given type. Small
 * records are then decoded through their from_json, written back through their to_json and
 * compared, mostly as dumped text. The remaining tests feed parse with malformed, deep, wide and
 * long texts made by small generators, and check the failure it reports or the value it builds,
 * with nlohmann's parser as a second opinion. The tests share only constant data, so they can run
 * in any order.
 */
#include "platform/json/Json.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace {

using platform::Json;

// ---- the coercion table ---------------------------------------------------------------------

enum class Kind { Text, Bool, Int64, UInt64, Int32, UInt8, Double, Float };

const char* kindName(Kind k) {
    switch (k) {
        case Kind::Text:
            return "text";
        case Kind::Bool:
            return "bool";
        case Kind::Int64:
            return "int64";
        case Kind::UInt64:
            return "uint64";
        case Kind::Int32:
            return "int32";
        case Kind::UInt8:
            return "uint8";
        case Kind::Double:
            return "double";
        case Kind::Float:
            return "float";
    }
    // Reached only by a value that is none of the enumerators; without it such a value would run
    // off the end of a function that must return.
    return "?";
}

struct Row {
    const char* member;  // JSON text of member "v"; nullptr: the member is absent
    Kind kind;
    const char* expect;  // the field's value afterwards as text; nullptr: the default is kept
};

// GoogleTest prints a parameter through this operator, so a failing row reads as, for example,
// int64 <- "42" instead of a dump of its bytes.
std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << kindName(r.kind) << " <- " << (r.member ? r.member : "(absent)");
}

// Brings a field to the text form the table uses, so that one expect column serves every kind. The
// type picks the branch at compile time; bool needs its own branch before the numeric ones, or
// true would be shown as 1.
template <class T>
std::string show(const T& v) {
    if constexpr (std::is_same_v<T, std::string>) {
        return v;
    } else if constexpr (std::is_same_v<T, bool>) {
        return v ? "true" : "false";
    } else if constexpr (std::is_floating_point_v<T>) {
        char buf[64];
        // Without a precision, to_chars gives the shortest text that reads back as the same value
        // of that very type, so a float of 0.1 shows as 0.1. Of fixed and scientific form it takes
        // the shorter: 12345678901234567890 as a double becomes 12345678901234567168. 64
        // characters are ample for either type.
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
        return std::string(buf, end);
    } else {
        // Unary plus widens a uint8_t to int, so 255 is handled as a number and not as a
        // character.
        return std::to_string(+v);
    }
}

// Reads the row into a field of its kind that starts at `initial`.
template <class T>
void check(const Row& row, const Json& obj, T initial) {
    // The field works on a copy, because initial is needed again to show that a refused value left
    // it untouched.
    T field = initial;
    const bool assigned = platform::read(obj, "v", field);
    if (row.expect) {
        // The result of read and the field are checked separately: a value can be stored without
        // being reported, or reported without being stored.
        EXPECT_TRUE(assigned);
        EXPECT_EQ(show(field), row.expect);
    } else {
        EXPECT_FALSE(assigned);
        EXPECT_EQ(show(field), show(initial)) << "the default must be kept";
    }
}

// clang-format off
const Row kRows[] = {
    // Absent member and null keep the default, whatever the field.
    {nullptr, Kind::Text, nullptr}, {nullptr, Kind::Bool, nullptr}, {nullptr, Kind::Int64, nullptr},
    {nullptr, Kind::Double, nullptr},
    {"null", Kind::Text, nullptr}, {"null", Kind::Bool, nullptr}, {"null", Kind::Int64, nullptr},
    {"null", Kind::UInt64, nullptr}, {"null", Kind::Double, nullptr}, {"null", Kind::Float, nullptr},

    // Text field: string as is, number as its shortest decimal text, Boolean as "1"/"0".
    {R"("abc")", Kind::Text, "abc"},
    {R"("")", Kind::Text, ""},
    {R"("  ")", Kind::Text, "  "},
    {R"("1.0")", Kind::Text, "1.0"},
    {R"("caf\u00e9")", Kind::Text, "caf\xc3\xa9"},
    {"1", Kind::Text, "1"},
    {"-17", Kind::Text, "-17"},
    {"1.0", Kind::Text, "1"},
    {"-0.0", Kind::Text, "0"},
    {"1.5", Kind::Text, "1.5"},
    {"0.1", Kind::Text, "0.1"},
    {"1e2", Kind::Text, "100"},
    {"2.5e-7", Kind::Text, "2.5e-07"},
    {"12345678901234567890", Kind::Text, "12345678901234567890"},
    {"-9223372036854775808", Kind::Text, "-9223372036854775808"},
    {"1e20", Kind::Text, "100000000000000000000"},
    {"1e21", Kind::Text, "1e+21"},
    {"true", Kind::Text, "1"},
    {"false", Kind::Text, "0"},
    {"[]", Kind::Text, nullptr},
    {R"(["a"])", Kind::Text, nullptr},
    {R"({"a":1})", Kind::Text, nullptr},

    // Number fields: numbers, strings whose whole text is a number, Booleans as 1/0.
    {"42", Kind::Int64, "42"},
    {"-42", Kind::Int64, "-42"},
    {"1.0", Kind::Int64, "1"},
    {"1.9", Kind::Int64, "1"},
    {"-1.9", Kind::Int64, "-1"},
    {"1e3", Kind::Int64, "1000"},
    {R"("42")", Kind::Int64, "42"},
    {R"("-42")", Kind::Int64, "-42"},
    {R"("1.0")", Kind::Int64, "1"},
    {R"("1")", Kind::Int64, "1"},
    {R"("1e3")", Kind::Int64, "1000"},
    {R"("9223372036854775807")", Kind::Int64, "9223372036854775807"},
    {"9223372036854775807", Kind::Int64, "9223372036854775807"},
    {"-9223372036854775808", Kind::Int64, "-9223372036854775808"},
    {"9223372036854775808", Kind::Int64, nullptr},
    {R"("9223372036854775808")", Kind::Int64, nullptr},
    {"1e19", Kind::Int64, nullptr},
    {"true", Kind::Int64, "1"},
    {"false", Kind::Int64, "0"},
    {R"("")", Kind::Int64, nullptr},
    {R"(" ")", Kind::Int64, nullptr},
    {R"(" 42")", Kind::Int64, nullptr},
    {R"("42 ")", Kind::Int64, nullptr},
    {R"("\t42\n")", Kind::Int64, nullptr},
    {R"("NaN")", Kind::Int64, nullptr},
    {R"("nan")", Kind::Int64, nullptr},
    {R"("inf")", Kind::Int64, nullptr},
    {R"("-Infinity")", Kind::Int64, nullptr},
    {R"("0x10")", Kind::Int64, nullptr},
    {R"("+5")", Kind::Int64, nullptr},
    {R"("12abc")", Kind::Int64, nullptr},
    {R"("abc")", Kind::Int64, nullptr},
    {R"("true")", Kind::Int64, nullptr},
    {"[1]", Kind::Int64, nullptr},
    {R"({"v":1})", Kind::Int64, nullptr},

    {"18446744073709551615", Kind::UInt64, "18446744073709551615"},
    {R"("18446744073709551615")", Kind::UInt64, "18446744073709551615"},
    {R"("18446744073709551616")", Kind::UInt64, nullptr},
    {"-1", Kind::UInt64, nullptr},
    {R"("-1")", Kind::UInt64, nullptr},
    {"-0.5", Kind::UInt64, "0"},

    {"2147483647", Kind::Int32, "2147483647"},
    {"2147483648", Kind::Int32, nullptr},
    {R"("-2147483649")", Kind::Int32, nullptr},
    {"-2147483648.0", Kind::Int32, "-2147483648"},

    {"255", Kind::UInt8, "255"},
    {"256", Kind::UInt8, nullptr},
    {"-1", Kind::UInt8, nullptr},
    {R"("7")", Kind::UInt8, "7"},
    {"true", Kind::UInt8, "1"},

    {"1", Kind::Double, "1"},
    {"1.5", Kind::Double, "1.5"},
    {"-0.1", Kind::Double, "-0.1"},
    {"12345678901234567890", Kind::Double, "12345678901234567168"},
    {R"("1.5")", Kind::Double, "1.5"},
    {R"("1.0")", Kind::Double, "1"},
    {R"("1")", Kind::Double, "1"},
    {R"("-2e-3")", Kind::Double, "-0.002"},
    {R"("1e308")", Kind::Double, "1e+308"},
    {R"("1e400")", Kind::Double, nullptr},
    {R"("NaN")", Kind::Double, nullptr},
    {R"("Infinity")", Kind::Double, nullptr},
    {R"("inf")", Kind::Double, nullptr},
    {R"(" 1.5")", Kind::Double, nullptr},
    {R"("1.5 ")", Kind::Double, nullptr},
    {R"("1,5")", Kind::Double, nullptr},
    {R"("")", Kind::Double, nullptr},
    {"true", Kind::Double, "1"},
    {"false", Kind::Double, "0"},
    {"{}", Kind::Double, nullptr},

    {"0.1", Kind::Float, "0.1"},
    {R"("0.1")", Kind::Float, "0.1"},
    {"3.4e38", Kind::Float, "3.4e+38"},
    {"1e39", Kind::Float, nullptr},
    {R"("1e39")", Kind::Float, nullptr},

    // Boolean field: Boolean, number (non-zero is true), "true"/"false", "yes"/"no", "1"/"0".
    {"true", Kind::Bool, "true"},
    {"false", Kind::Bool, "false"},
    {"1", Kind::Bool, "true"},
    {"0", Kind::Bool, "false"},
    {"2", Kind::Bool, "true"},
    {"-1", Kind::Bool, "true"},
    {"0.0", Kind::Bool, "false"},
    {"0.5", Kind::Bool, "true"},
    {"18446744073709551615", Kind::Bool, "true"},
    {R"("true")", Kind::Bool, "true"},
    {R"("false")", Kind::Bool, "false"},
    {R"("yes")", Kind::Bool, "true"},
    {R"("no")", Kind::Bool, "false"},
    {R"("1")", Kind::Bool, "true"},
    {R"("0")", Kind::Bool, "false"},
    {R"("TRUE")", Kind::Bool, nullptr},
    {R"("Yes")", Kind::Bool, nullptr},
    {R"(" true")", Kind::Bool, nullptr},
    {R"("2")", Kind::Bool, nullptr},
    {R"("1.0")", Kind::Bool, nullptr},
    {R"("")", Kind::Bool, nullptr},
    {"[]", Kind::Bool, nullptr},
    {"{}", Kind::Bool, nullptr},
};
// clang-format on

class CoercionTable : public testing::TestWithParam<Row> {};

// Each row runs as its own test. The row's kind picks the field type and a starting value, and
// check does the comparing.
TEST_P(CoercionTable, AssignsOrKeepsTheDefault) {
    const Row& row = GetParam();
    SCOPED_TRACE(testing::PrintToString(row));
    // The member text goes in unquoted, so a row must bring its own quotes to mean a string: 1.0
    // gives {"v":1.0}, while a null pointer gives {} and so an absent member.
    const std::string text = row.member ? std::string("{\"v\":") + row.member + "}" : "{}";
    const std::optional<Json> obj = platform::parse(text);
    // Stops the test here, since obj is dereferenced below and a mistyped row would leave it
    // empty.
    ASSERT_TRUE(obj) << text;
    switch (row.kind) {
        case Kind::Text:
            check<std::string>(row, *obj, "default");
            break;
        case Kind::Bool:
            // Boolean rows run from both starting values. From false alone, a read that reported
            // success without storing anything would pass on every row expecting false.
            check(row, *obj, false);
            check(row, *obj, true);
            break;
        case Kind::Int64:
            // The starting values of the text and number kinds appear in no row's expect of the
            // same kind, so a field left unchanged cannot pass for an assigned one.
            check<int64_t>(row, *obj, -7);
            break;
        case Kind::UInt64:
            check<uint64_t>(row, *obj, 7);
            break;
        case Kind::Int32:
            check<int32_t>(row, *obj, -3);
            break;
        case Kind::UInt8:
            check<uint8_t>(row, *obj, 9);
            break;
        case Kind::Double:
            check(row, *obj, -2.5);
            break;
        case Kind::Float:
            check(row, *obj, 0.25f);
            break;
    }
}

// Makes one test per element of kRows, so a new row needs no other change. Test names end in the
// row's index, so inserting a row in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Json, CoercionTable, testing::ValuesIn(kRows));

// ---- members of other shapes ----------------------------------------------------------------

struct Inner {
    // Neither default is what an empty string or a zeroed number would give, so the tests can tell
    // a kept default from a cleared field.
    std::string name = "unnamed";
    int64_t size = -1;
};
// The results of read are ignored: a member that is absent or unusable leaves its default, and the
// record as a whole still counts as read.
void from_json(const Json& j, Inner& r) {
    platform::read(j, "name", r.name);
    platform::read(j, "size", r.size);
}
void to_json(Json& j, const Inner& r) {
    platform::write(j, "name", r.name);
    platform::write(j, "size", r.size);
}

// Declared in an order that is not alphabetical, to show writing keeps declaration order.
struct Outer {
    std::string zeta = "z";
    std::optional<int32_t> count;
    // Starts non-empty on purpose: an empty array must clear it, while a value of the wrong kind
    // must leave the 9 in place.
    std::vector<int32_t> numbers{9};
    std::map<std::string, std::string> labels;
    Inner inner;
    std::vector<Inner> items;
    std::optional<Inner> extra;
    Json raw;
    bool alpha = false;
};
void from_json(const Json& j, Outer& r) {
    platform::read(j, "zeta", r.zeta);
    platform::read(j, "count", r.count);
    platform::read(j, "numbers", r.numbers);
    platform::read(j, "labels", r.labels);
    platform::read(j, "inner", r.inner);
    platform::read(j, "items", r.items);
    platform::read(j, "extra", r.extra);
    platform::read(j, "raw", r.raw);
    platform::read(j, "alpha", r.alpha);
}
// The order of these calls, not the struct itself, sets the order of members in the text. A new
// field has to be added here, in from_json and in the struct at the same position.
void to_json(Json& j, const Outer& r) {
    platform::write(j, "zeta", r.zeta);
    platform::write(j, "count", r.count);
    platform::write(j, "numbers", r.numbers);
    platform::write(j, "labels", r.labels);
    platform::write(j, "inner", r.inner);
    platform::write(j, "items", r.items);
    platform::write(j, "extra", r.extra);
    platform::write(j, "raw", r.raw);
    platform::write(j, "alpha", r.alpha);
}

// Parses and maps in one step for the tests below. It uses EXPECT because the fatal ASSERT macros
// cannot be used in a function that returns a value.
Outer decode(std::string_view text) {
    std::optional<Json> j = platform::parse(text);
    EXPECT_TRUE(j) << text;
    Outer r;
    // If the text did not parse, an empty object stands in, so the caller gets an Outer of
    // defaults and the failure above is reported without dereferencing an empty optional.
    EXPECT_TRUE(platform::assign(j.value_or(Json::object()), r));
    return r;
}

TEST(JsonMembers, OptionalTakesAValueAndKeepsItOnNullOrWrongKind) {
    EXPECT_FALSE(decode(R"({})").count.has_value());
    // The string is coerced by the same rule as for a plain int32_t field.
    EXPECT_EQ(decode(R"({"count":"5"})").count, 5);
    EXPECT_FALSE(decode(R"({"count":"five"})").count.has_value());
    // 4294967296 is 2 to the power 32; cut down to 32 bits it would become 0, so this shows that
    // it is refused and not wrapped.
    EXPECT_FALSE(decode(R"({"count":4294967296})").count.has_value());

    // An optional that already holds a value is not reset by null or by a list; a refused value
    // means no change, not empty.
    std::optional<int32_t> set = 3;
    EXPECT_FALSE(platform::read(*platform::parse(R"({"c":null})"), "c", set));
    EXPECT_FALSE(platform::read(*platform::parse(R"({"c":[]})"), "c", set));
    EXPECT_EQ(set, 3);
}

TEST(JsonMembers, ListTakesAnArrayAndLeavesOutElementsWithoutAValue) {
    // Element by element: 1 stays, "2" becomes 2, true becomes 1, 2.5 is cut to 2, and null, "x"
    // and {} have no int32_t value and are dropped. No zero is put in their place, so positions in
    // the list can shift.
    EXPECT_EQ(decode(R"({"numbers":[1,"2",true,null,"x",2.5,{}]})").numbers,
              (std::vector<int32_t>{1, 2, 1, 2}));
    // An empty array is a value and replaces the default; the three texts after it are not arrays
    // and keep it.
    EXPECT_EQ(decode(R"({"numbers":[]})").numbers, std::vector<int32_t>{});
    EXPECT_EQ(decode(R"({"numbers":"1"})").numbers, std::vector<int32_t>{9});
    EXPECT_EQ(decode(R"({"numbers":{"a":1}})").numbers, std::vector<int32_t>{9});
    EXPECT_EQ(decode(R"({"numbers":null})").numbers, std::vector<int32_t>{9});

    const Outer r = decode(R"({"items":[{"name":"a"},1,null,"b",{"size":"3"}]})");
    // Must be fatal, because the lines below index both elements.
    ASSERT_EQ(r.items.size(), 2u);
    EXPECT_EQ(r.items[0].name, "a");
    EXPECT_EQ(r.items[0].size, -1);
    // The second record kept starts from Inner's own defaults and takes nothing from the element
    // before it.
    EXPECT_EQ(r.items[1].name, "unnamed");
    EXPECT_EQ(r.items[1].size, 3);
}

TEST(JsonMembers, MapTakesAnObjectByTheSameRule) {
    const Outer r = decode(R"({"labels":{"a":1,"b":null,"c":"x","d":true,"e":[1]}})");
    // The keys "b" and "e" are missing altogether, not present with empty text, since null and a
    // list have no text value.
    EXPECT_EQ(r.labels, (std::map<std::string, std::string>{{"a", "1"}, {"c", "x"}, {"d", "1"}}));
    EXPECT_TRUE(decode(R"({"labels":["a"]})").labels.empty());
}

TEST(JsonMembers, NestedRecordTakesAnObjectAndKeepsItsOwnDefaults) {
    Outer r = decode(R"({"inner":{"size":1.0}})");
    EXPECT_EQ(r.inner.name, "unnamed");
    EXPECT_EQ(r.inner.size, 1);
    // None of these is an object, so no field of Inner may be touched. decode returns a fresh
    // Outer each time, which keeps the rounds independent.
    for (const char* text : {R"({"inner":"x"})", R"({"inner":[]})", R"({"inner":null})"}) {
        r = decode(text);
        EXPECT_EQ(r.inner.name, "unnamed") << text;
        EXPECT_EQ(r.inner.size, -1) << text;
    }
    // value_or avoids dereferencing an empty optional: if the record was not taken, the name would
    // be "unnamed" and the check would fail cleanly.
    EXPECT_EQ(decode(R"({"extra":{"name":"e"}})").extra.value_or(Inner{}).name, "e");
    // A refused element leaves the optional empty; it must not end up holding an Inner made of
    // defaults.
    EXPECT_FALSE(decode(R"({"extra":7})").extra.has_value());
}

TEST(JsonMembers, RawJsonMemberTakesAnyValueButNull) {
    // Only a null standing as the member itself is refused. A null deeper inside the value is part
    // of it and has to survive.
    EXPECT_EQ(decode(R"({"raw":[1,{"a":null}]})").raw, *platform::parse(R"([1,{"a":null}])"));
    Outer r;
    r.raw = "kept";
    EXPECT_FALSE(platform::read(*platform::parse(R"({"raw":null})"), "raw", r.raw));
    EXPECT_EQ(r.raw, "kept");
}

struct Throwing {
    int64_t n = 4;
};
// Reads its member before it throws, so that the record is already half filled when the exception
// starts.
void from_json(const Json& j, Throwing& r) {
    platform::read(j, "n", r.n);
    throw std::runtime_error("bad record");
}

TEST(JsonMembers, RecordThatThrowsKeepsTheFieldAndNothingEscapes) {
    Throwing t;
    EXPECT_FALSE(platform::read(*platform::parse(R"({"t":{"n":5}})"), "t", t));
    // The answer is 4 and not 5: what was read before the exception must not reach the caller's
    // record.
    EXPECT_EQ(t.n, 4);
}

TEST(JsonMembers, ReadFromSomethingThatIsNotAnObjectKeepsTheField) {
    std::string s = "keep";
    // The string "v" is in the list because its text equals the member name asked for, which still
    // does not make it a member.
    for (const char* text : {"[1,2]", "\"v\"", "null", "3"}) {
        EXPECT_FALSE(platform::read(*platform::parse(text), "v", s)) << text;
    }
    EXPECT_EQ(s, "keep");
}

// ---- writing --------------------------------------------------------------------------------

TEST(JsonWrite, RecordWritesItsFieldsInDeclarationOrderAndLeavesOutEmptyOptionals) {
    Outer r;
    r.numbers = {1, 2};
    // The map sorts its keys, so "a" comes before "b" in the text although it is given second
    // here.
    r.labels = {{"b", "2"}, {"a", "1"}};
    r.items = {Inner{"i", 2}};
    r.raw = Json::array({nullptr});
    // A default Json is null, and the first write turns it into an object.
    Json j;
    to_json(j, r);
    // "count" and "extra" are empty optionals here, so they are absent from the text and not
    // written as null.
    EXPECT_EQ(platform::dump(j),
              R"({"zeta":"z","numbers":[1,2],"labels":{"a":"1","b":"2"},)"
              R"("inner":{"name":"unnamed","size":-1},"items":[{"name":"i","size":2}],)"
              R"("raw":[null],"alpha":false})");

    // Zero is a value: the optional's being set decides whether the member is written, not what it
    // holds.
    r.count = 0;
    r.extra = Inner{"x", 0};
    Json k;
    to_json(k, r);
    Outer back;
    ASSERT_TRUE(platform::assign(k, back));
    EXPECT_EQ(back.count, 0);
    EXPECT_EQ(back.extra.value_or(Inner{}).name, "x");
    // Outer has no comparison of its own, so the record read back is written once more and the
    // texts compared. This covers all of its fields at once.
    EXPECT_EQ(platform::dump(k), platform::dump([&] {
                  Json again;
                  to_json(again, back);
                  return again;
              }()));
}

TEST(JsonWrite, RewrittenMemberKeepsItsPlaceAndNonObjectsAreLeftAlone) {
    Json j;
    platform::write(j, "b", 1);
    platform::write(j, "a", 2.5);
    // The second write to "b" changes even the type, from number to string, and the member still
    // stays ahead of "a".
    platform::write(j, "b", std::string("x"));
    EXPECT_EQ(platform::dump(j), R"({"b":"x","a":2.5})");

    // Writing a member into an array must neither throw nor turn it into an object.
    Json array = Json::array();
    platform::write(array, "a", true);
    EXPECT_EQ(platform::dump(array), "[]");
}

// ---- parse and dump -------------------------------------------------------------------------

TEST(JsonText, ParseRefusesAnythingButOneValue) {
    // The cases include a trailing comma, two values in a row, text after the value, single
    // quotes, a comment and a byte that is not UTF-8. Each must be refused as a whole, even where
    // a valid value stands at the front.
    for (const char* text : {"", " ", "{", "{\"a\":1,}", "[1] [2]", "{\"a\":1} x", "NaN", "{'a':1}",
                             "// c\n{}", "\"\xff\""}) {
        EXPECT_FALSE(platform::parse(text).has_value()) << text;
    }
    // Blanks and line ends around the value are allowed, and "b" stays before "a" because members
    // keep the order of the text.
    const std::optional<Json> j = platform::parse(" {\"b\":1,\"a\":[true,null]}\n");
    ASSERT_TRUE(j);
    EXPECT_EQ(platform::dump(*j), R"({"b":1,"a":[true,null]})");
}

TEST(JsonText, ParseRefusesNestingDeeperThanAnyRecordButKeepsBracketsInStrings) {
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    const std::optional<Json> ok = platform::parse(nested(512));
    ASSERT_TRUE(ok);
    EXPECT_EQ(platform::dump(*ok), nested(512));
    // Together with the case above this pins the limit exactly: 512 levels are taken and 513 are
    // not.
    EXPECT_FALSE(platform::parse(nested(513)));
    EXPECT_FALSE(platform::parse(nested(200000)));  // would overflow the stack once dumped
    EXPECT_FALSE(platform::parse("{\"a\":" + nested(600) + "}"));

    // Adds a backslash, a quote and a brace after the brackets. The escaped quote does not end the
    // JSON string, so a scan that took it for the end would misjudge all that follows.
    const std::string brackets = std::string(1000, '[') + "\\\"{";
    const std::optional<Json> text = platform::parse("[\"" + brackets + "\"]");
    ASSERT_TRUE(text);
    EXPECT_EQ((*text)[0], std::string(1000, '[') + "\"{");
}

// Lists of n elements made of the given element text, joined by commas.
std::string listOf(std::size_t n, const std::string& element) {
    // listOf(3, "0") gives [0,0,0]. The length is n elements, n - 1 commas and two brackets, so
    // twenty one-character elements make 41 characters.
    std::string out = "[";
    for (std::size_t i = 0; i < n; ++i) {
        out += (i == 0 ? "" : ",") + element;
    }
    return out + "]";
}

// The keys k0, k1 and so on are distinct, so objectOf(n) really has n members; repeated keys would
// merge into one.
std::string objectOf(std::size_t n) {
    std::string out = "{";
    for (std::size_t i = 0; i < n; ++i) {
        out += (i == 0 ? "\"k" : ",\"k") + std::to_string(i) + "\":0";
    }
    return out + "}";
}

// An alarm as the event service writes it: two pictures, a clip, a recognition result.
std::string alarmText(int i) {
    // Adding 1000 keeps the number at four digits for i from 0 to 8999, so the alarms all have the
    // same length and ctime keeps its fourteen digits.
    const std::string cover =
        "https://emc.zqcloud.test:44321/covers/c1-2023030200" + std::to_string(1000 + i) + ".png";
    return R"({"did":"c1","ats":"1","ctime":"2023030200)" + std::to_string(1000 + i) +
           R"(","cdate":"20230302","cts":"1677715500000","duration":"12","images":[{"tags":"thumbnail","url":")" +
           cover + R"("},{"tags":"original","url":")" + cover +
           R"(?original"}],"avs":[{"tags":"video","url":"https://emc.zqcloud.test:44321/clips/clip.mp4"}],"cognitives":[{"value":"1","confidence":90,"type":"humanoid"}],"triggerSource":1})";
}

TEST(JsonText, ParseRefusesTextsPastTheirBoundsBeforeBuildingThem) {
    const platform::JsonBounds reply = platform::replyBounds();
    // Taken from the bounds themselves, so the cases at the limit and one past it follow if the
    // limit is changed.
    const std::size_t members = reply.maxMembers;
    std::string day = "[";
    for (int i = 0; i < 6000; ++i) {
        day += (i == 0 ? "" : ",") + alarmText(i);
    }
    day += "]";
    // With its comma, a padded {} takes nine characters. The longer text must not buy enough
    // allowance to get such a list accepted.
    const std::string blanks(6, ' ');
    // Each case names its own bounds. In those written out as numbers the first is the length: a
    // list of 41 characters fails at 40 and passes at 41. Its twenty elements pass a member bound
    // of 10, since list elements are not members.
    struct Case {
        const char* name;
        std::string text;
        platform::JsonBounds bounds;
        platform::ParseFailure expected;
    } cases[] = {
        // Longer than any list used to be: lists are bounded by what they cost, not counted.
        {"a day of 6,000 alarms", day, reply, platform::ParseFailure::None},
        {"30,000 ids", listOf(30000, "\"c1-20230302000500\""), reply, platform::ParseFailure::None},
        {"the same day pretty-printed", "[\n  " + alarmText(1) + ",\n  " + alarmText(2) + "\n]",
         reply, platform::ParseFailure::None},
        {"a million zeros", listOf(1000000, "0"), reply, platform::ParseFailure::TooManyItems},
        {"a million empty objects", listOf(1000000, "{}"), reply,
         platform::ParseFailure::TooManyItems},
        {"empty objects padded with blanks", listOf(200000, "{}" + blanks), reply,
         platform::ParseFailure::TooManyItems},
        {"a million empty texts", listOf(1000000, "\"\""), reply,
         platform::ParseFailure::TooManyItems},
        // Members count as much as elements do.
        {"objects of one member", listOf(200000, "{\"k\":0}"), reply,
         platform::ParseFailure::TooManyItems},
        {"an object at the bound", objectOf(members), reply, platform::ParseFailure::None},
        {"an object past it", objectOf(members + 1), reply, platform::ParseFailure::TooManyItems},
        {"a wide object in a list", "[1,{\"a\":" + objectOf(members + 1) + "}]", reply,
         platform::ParseFailure::TooManyItems},
        {"a wide object of a file", objectOf(members + 1), platform::ownFileBounds(1 << 20),
         platform::ParseFailure::None},
        {"a text past its length", listOf(20, "1"), {40, 10, 7}, platform::ParseFailure::TooLarge},
        {"a text at its length", listOf(20, "1"), {41, 10, 7}, platform::ParseFailure::None},
        // Commas and brackets inside strings are text, not elements.
        {"commas in a string", "[\"" + std::string(300000, ',') + "\\\"[,\"]", reply,
         platform::ParseFailure::None},
        {"a small text costs more than it weighs", "[[],{},\"\",0]", reply,
         platform::ParseFailure::None},
        {"not JSON", "[1,", reply, platform::ParseFailure::NotJson},
        {"too deep", std::string(600, '['), reply, platform::ParseFailure::TooDeep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as a failure, so a successful parse has to set it to None itself for the None
        // cases to pass.
        platform::ParseFailure why = platform::ParseFailure::NotJson;
        const std::optional<Json> value = platform::parse(c.text, &why, c.bounds);
        EXPECT_EQ(why, c.expected);
        EXPECT_EQ(value.has_value(), c.expected == platform::ParseFailure::None);
        // checkShape judges size, depth and cost but not grammar, so "[1," passes it and is
        // refused only by parse. For the other cases both must give the same answer.
        EXPECT_EQ(platform::checkShape(c.text, c.bounds),
                  c.expected == platform::ParseFailure::NotJson ? platform::ParseFailure::None
                                                                : c.expected);
    }
}

// The parser builds objects itself (appending members, an index for wide ones); nlohmann's own
// parser is the oracle for what the value must be, repeated keys included (the later value in
// the place of the first).
TEST(JsonText, ParseGivesWhatNlohmannsParserGives) {
    // The loop runs through the keys k0 to k59 and then repeats k0 to k39 with the values 60 to
    // 99. The final k3 replaces the number 63 with an object, in which both a key of the same name
    // and a repeated "x" occur.
    std::string wide = "{";
    for (int i = 0; i < 100; ++i) {
        wide += "\"k" + std::to_string(i % 60) + "\":" + std::to_string(i) + ",";
    }
    wide += "\"k3\":{\"k3\":[1,{\"x\":2,\"x\":3}]}}";
    const std::string texts[] = {
        "{}",
        "[]",
        "null",
        " 12.5 ",
        "\"caf\\u00e9\"",
        R"({"b":1,"a":2,"b":3})",
        R"({"a":{"a":{"a":1},"a":[2]},"z":null})",
        R"([{"x":[],"y":{}},[[1,2],[3]],true,false,-0,18446744073709551615,-9223372036854775808])",
        wide,
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 80));
        const std::optional<Json> ours = platform::parse(text);
        ASSERT_TRUE(ours);
        const Json theirs = Json::parse(text);
        // The dumps are compared as well as the values, because the text also shows the order of
        // members and the form of each number.
        EXPECT_EQ(ours->dump(), theirs.dump());
        EXPECT_EQ(*ours, theirs);
    }
    const std::optional<Json> repeated = platform::parse(wide);
    ASSERT_TRUE(repeated);
    // These checks state the repeated-key rule in plain values, independent of the other parser:
    // 60 members remain, k59 is written once and keeps 59, and k0 goes from 0 to 60.
    EXPECT_EQ(repeated->size(), 60u);
    EXPECT_EQ((*repeated)["k59"], 59);
    EXPECT_EQ((*repeated)["k0"], 60);
    EXPECT_TRUE((*repeated)["k3"].is_object());
}

TEST(JsonText, FailuresAreDescribed) {
    // The size and member count in the messages come from these bounds: 16 * 1024 * 1024 is
    // reported as 16 MiB. The depth of 512 is not among them.
    const platform::JsonBounds bounds{16 * 1024 * 1024, 256, 7};
    EXPECT_EQ(platform::describe(platform::ParseFailure::TooLarge, bounds),
              "it is larger than 16 MiB");
    EXPECT_EQ(platform::describe(platform::ParseFailure::NotJson, bounds), "it is not JSON");
    EXPECT_EQ(platform::describe(platform::ParseFailure::TooDeep, bounds),
              "it nests deeper than 512 levels");
    // Only the count is pinned, so the rest of the sentence can be reworded freely.
    EXPECT_NE(platform::describe(platform::ParseFailure::TooManyItems, bounds).find("256 members"),
              std::string::npos);
}

struct Holder {
    std::vector<int> list;
    std::map<std::string, int> map;
};
void from_json(const Json& j, Holder& r) {
    platform::read(j, "list", r.list);
    platform::read(j, "map", r.map);
}

TEST(JsonMembers, ListsAndMapsPastTheBoundKeepTheField) {
    const std::size_t max = platform::maxListItems();
    // A floor, not the exact limit: the limit may be raised without touching this test, but must
    // not fall below 20,000.
    ASSERT_GE(max, 20000u);  // a busy camera's day of alarms
    // Built from text: a million members is no reply, but a file may hold them.
    auto holderText = [](std::size_t n) {
        // Builds both members with n entries each; for 2 the text is
        // {"list":[1,1],"map":{"k0":1,"k1":1}}.
        std::string text = "{\"list\":" + listOf(n, "1") + ",\"map\":{";
        for (std::size_t i = 0; i < n; ++i) {
            text += (i == 0 ? "\"k" : ",\"k") + std::to_string(i) + "\":1";
        }
        return text + "}}";
    };
    // Parsed under a file's bounds, so that the limit met below is the one read applies to a list
    // or map, not the parser's.
    const std::optional<Json> at =
        platform::parse(holderText(max), nullptr, platform::ownFileBounds(64 * 1024 * 1024));
    ASSERT_TRUE(at);
    Holder holder;
    from_json(*at, holder);
    EXPECT_EQ(holder.list.size(), max);
    EXPECT_EQ(holder.map.size(), max);

    const std::optional<Json> past =
        platform::parse(holderText(max + 1), nullptr, platform::ownFileBounds(64 * 1024 * 1024));
    // The oversized text still has to parse; the refusal is expected from read, field by field.
    ASSERT_TRUE(past);
    Holder kept;
    // Non-empty values show that the field is kept as it was, neither cleared nor filled with the
    // first max entries.
    kept.list = {7};
    kept.map = {{"a", 7}};
    from_json(*past, kept);
    EXPECT_EQ(kept.list, std::vector<int>{7});
    EXPECT_EQ(kept.map.size(), 1u);
}

TEST(JsonText, DumpIsCompactUtf8WithoutEscapedSlashes) {
    // A braced list of pairs with string keys becomes an object. The values cover a slash, text in
    // two- and three-byte UTF-8, characters that must be escaped, the largest 64-bit integer and a
    // fraction.
    const Json j = {{"url", "https://a.example/b?c=d"},
                    {"name", "caf\xc3\xa9 \xe6\x97\xa5"},
                    {"ctl", "a\"\\\n\x01"},
                    {"big", 18446744073709551615ull},
                    {"f", 0.1}};
    // Only the quote, the backslash and the control characters are escaped; the slashes and the
    // UTF-8 bytes go out unchanged.
    EXPECT_EQ(platform::dump(j),
              "{\"url\":\"https://a.example/b?c=d\",\"name\":\"caf\xc3\xa9 \xe6\x97\xa5\","
              "\"ctl\":\"a\\\"\\\\\\n\\u0001\",\"big\":18446744073709551615,\"f\":0.1}");
    // Bytes that are not UTF-8 never make dump throw.
    EXPECT_EQ(platform::dump(Json("a\xff")), "\"a\xef\xbf\xbd\"");
}

}  // namespace
