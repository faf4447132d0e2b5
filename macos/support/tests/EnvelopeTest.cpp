// Reading the reply envelope into a record, a record-less success or an ErrorModel.
#include <gtest/gtest.h>

#include "macos/support/ResultModel.h"

namespace {

// Both fields are optional, so an object carrying only one of them still makes a record, as the
// two-element list in the ParseArr test relies on.
struct Probe : ResultModel {
    std::optional<std::int64_t> a;
    std::optional<std::string> name;
};

// ResultModel.h is included before this is declared, so its templates can find it only through
// Probe's own namespace. Keep the two together.
void from_json(const platform::Json& j, Probe& r) {
    platform::read(j, "a", r.a);
    platform::read(j, "name", r.name);
}

// Neither is a success that carries no record, which the caller must be able to tell from a
// failure.
enum class Outcome { Record, Neither, Error };

struct Case {
    const char* reply;
    Outcome outcome;
    // Code and message are compared for Error rows only; the other rows leave them at these
    // defaults.
    std::int64_t code = 0;
    const char* message = "";
};

class ParseTable : public ::testing::TestWithParam<Case> {};

TEST_P(ParseTable, GivesExactlyTheOutcomeOfTheEnvelope) {
    const Case& c = GetParam();
    const auto json = platform::parse(c.reply);
    // A typing mistake in a row stops here with its text, before the empty optional would be
    // dereferenced.
    ASSERT_TRUE(json) << c.reply;
    const auto result = NetDecodable<Probe>::parse(*json);
    switch (c.outcome) {
        case Outcome::Record:
            ASSERT_TRUE(result.record);
            EXPECT_FALSE(result.error);
            // Every Record row carries a as 1, whether as a number or as text, so one fixed value
            // serves them all.
            EXPECT_EQ(result.record->a, 1);
            break;
        case Outcome::Neither:
            EXPECT_FALSE(result.record);
            EXPECT_FALSE(result.error);
            break;
        case Outcome::Error:
            EXPECT_FALSE(result.record);
            ASSERT_TRUE(result.error);
            EXPECT_EQ(result.error->eCode, c.code);
            EXPECT_EQ(result.error->eMessage, c.message);
            break;
    }
}

// A status, when present, must be exactly the text "ok"; "OK" and 1 fail even with a result beside
// them. Without a status, a numeric ok equal to 1 succeeds, but the text "1" does not. On failure
// the code must be an integer that fits 64 signed bits, so "1008", 1008.5 and 18446744073709551615
// all become -1, and a message that is no text gives way to the default. A reply that is no object
// at all is reported as "Server model is nil".
INSTANTIATE_TEST_SUITE_P(
    Envelope, ParseTable,
    ::testing::Values(
        Case{R"({"status": "ok", "result": {"a": 1}})", Outcome::Record},
        // The mapping rule takes a number in a text.
        Case{R"({"status": "ok", "result": {"a": "1"}})", Outcome::Record},
        Case{R"({"status": "ok", "result": {"a": 1}, "code": 1008, "message": "m"})",
             Outcome::Record},
        Case{R"({"status": "ok"})", Outcome::Neither},
        // A result that gives no record is a failure: a completion never gets neither.
        Case{R"({"status": "ok", "result": [1, 2]})", Outcome::Error, -1, "Server model is nil"},
        Case{R"({"status": "ok", "result": [{"a": 1}]})", Outcome::Error, -1,
             "Server model is nil"},
        Case{R"({"status": "ok", "result": "text"})", Outcome::Error, -1, "Server model is nil"},
        Case{R"({"status": "ok", "result": 42})", Outcome::Error, -1, "Server model is nil"},
        Case{R"({"status": "ok", "result": null})", Outcome::Neither},
        Case{R"({"status": "OK", "result": {}})", Outcome::Error, -1, "server internal error"},
        Case{R"({"status": 1, "result": {"a": 1}})", Outcome::Error, -1, "server internal error"},
        Case{R"({"ok": 1})", Outcome::Neither}, Case{R"({"ok": 1.0})", Outcome::Neither},
        Case{R"({"ok": "1", "code": 7})", Outcome::Error, 7, "server internal error"},
        Case{R"({"ok": 0, "code": 1008, "message": "m"})", Outcome::Error, 1008, "m"},
        Case{R"({"code": "1008", "message": "m"})", Outcome::Error, -1, "m"},
        Case{R"({"code": 1008.5, "message": "m"})", Outcome::Error, -1, "m"},
        Case{R"({"code": 18446744073709551615, "message": "m"})", Outcome::Error, -1, "m"},
        Case{R"({"code": 1011, "message": 42})", Outcome::Error, 1011, "server internal error"},
        Case{R"({"status": "fail", "code": 1011})", Outcome::Error, 1011, "server internal error"},
        Case{R"({})", Outcome::Error, -1, "server internal error"},
        Case{R"([{"status": "ok"}])", Outcome::Error, -1, "Server model is nil"},
        Case{R"("ok")", Outcome::Error, -1, "Server model is nil"},
        Case{R"(12)", Outcome::Error, -1, "Server model is nil"},
        Case{R"(null)", Outcome::Error, -1, "Server model is nil"}));

TEST(ParseArr, ListsNeedAnArrayOfObjects) {
    // The parse result is dereferenced unchecked, so the texts passed in must be valid JSON.
    auto run = [](const char* text) {
        return NetDecodable<Probe>::parseArr(*platform::parse(text));
    };
    // An empty list is still a list: records is present with size zero, unlike the reply without a
    // result further down, where records is absent.
    auto empty = run(R"({"status": "ok", "result": []})");
    ASSERT_TRUE(empty.records);
    EXPECT_TRUE(empty.records->empty());
    EXPECT_FALSE(empty.error);

    auto two = run(R"({"status": "ok", "result": [{"a": 1}, {"name": "x"}]})");
    ASSERT_TRUE(two.records);
    ASSERT_EQ(two.records->size(), 2u);
    EXPECT_EQ((*two.records)[0].a, 1);
    EXPECT_EQ((*two.records)[1].name, "x");

    // One element that is no object spoils the whole list; a result that is no list gives no
    // list. Both are failures, never a completion with neither.
    for (const char* text :
         {R"({"status": "ok", "result": [{"a": 1}, 2]})", R"({"status": "ok", "result": {"a": 1}})",
          R"({"status": "ok", "result": 7})"}) {
        // Names the failing text, since the three replies share the same checks.
        SCOPED_TRACE(text);
        auto spoiled = run(text);
        EXPECT_FALSE(spoiled.records);
        ASSERT_TRUE(spoiled.error);
        EXPECT_EQ(spoiled.error->eCode, -1);
    }
    auto absent = run(R"({"status": "ok"})");
    EXPECT_FALSE(absent.records);
    EXPECT_FALSE(absent.error);

    // Failures go through the same code and message rules as for a single record.
    auto failure = run(R"({"code": 1008, "message": "gone"})");
    EXPECT_FALSE(failure.records);
    ASSERT_TRUE(failure.error);
    EXPECT_EQ(failure.error->eCode, 1008);
    EXPECT_EQ(failure.error->eMessage, "gone");

    auto notObject = run(R"([1])");
    ASSERT_TRUE(notObject.error);
    EXPECT_EQ(notObject.error->eMessage, "Server model is nil");
}

// Zero and the empty text count as given values and are kept; only nullopt is replaced by the
// default. Testing for zero or emptiness instead would turn a real code 0 into -1.
TEST(ErrorModel, FillsOnlyWhatIsMissing) {
    const ErrorModel kept(0, "");
    EXPECT_EQ(kept.eCode, 0);
    EXPECT_EQ(kept.eMessage, "");
    const ErrorModel defaults(std::nullopt, std::nullopt);
    EXPECT_EQ(defaults.eCode, -1);
    EXPECT_EQ(defaults.eMessage, "server internal error");
    EXPECT_EQ(LogoutCode, 1008);
    EXPECT_EQ(BeingKicked, 1011);
}

}  // namespace

TEST(Envelope, AServiceMessageLongerThanASentenceIsCutAtACharacter) {
    std::string message;
    while (message.size() < 100000) {
        message += "\xC3\xA9";  // two bytes a character, so a cut inside one would show
    }
    // The leading one-byte "x" moves each two-byte character to an odd offset. Keeping an even
    // number of bytes, say 512, would leave the x, 255 whole characters and half of another, so a
    // cut by plain byte count at an even limit is caught.
    platform::Json reply = {{"code", 2001}, {"message", "x" + message}};
    const auto result = NetDecodable<Probe>::parse(reply);
    // The message is itself optional, so both levels are checked before the dereference below.
    ASSERT_TRUE(result.error && result.error->eMessage);
    const std::string& cut = *result.error->eMessage;
    // The two bounds leave the exact limit free while proving that the text was shortened and not
    // emptied.
    EXPECT_LT(cut.size(), 600u);
    EXPECT_GT(cut.size(), 400u);
    // The ellipsis takes three bytes in UTF-8, hence the last three. The check after it looks for
    // EF BF BD, the encoded replacement character, as the sign of a broken character.
    EXPECT_EQ(cut.substr(cut.size() - 3), "\u2026");
    // Whole characters only: the text stays valid UTF-8.
    EXPECT_EQ(platform::dump(platform::Json(cut)).find("\xEF\xBF\xBD"), std::string::npos);
    // A message of a sentence stays whole.
    reply["message"] = "The device is offline.";
    EXPECT_EQ(NetDecodable<Probe>::parse(reply).error->eMessage, "The device is offline.");
}
