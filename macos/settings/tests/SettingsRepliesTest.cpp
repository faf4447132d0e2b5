// Reply records of the settings service decoded through the reply envelope, as the sender does.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "macos/settings/SettingsReplies.h"

namespace {

// Splices the given text, unescaped, into an ok envelope and returns the record NetDecodable<R>
// makes of it. The text must therefore be valid JSON itself: "{}" becomes
// {"status":"ok","result":{}}.
template <class R>
std::optional<R> decode(const std::string& result) {
    const auto reply = platform::parse(R"({"status":"ok","result":)" + result + "}");
    EXPECT_TRUE(reply);
    return NetDecodable<R>::parse(*reply).record;
}

// Codes 1, 2, 3 and 9 have cases of their own. The gaps (4 and 8), a negative code, a missing code
// and non-numeric text all end in NotDefine, while a quoted "3" still counts as the number 3.
TEST(SettingsRepliesTest, WifiOutcomeCodesMapToTheirCasesAndEverythingElseToNotDefine) {
    struct Case {
        const char* result;
        OnlineSetResult expected;
    } cases[] = {
        {R"({"ssid":"Home","result":1})", OnlineSetResult::Success},
        {R"({"ssid":"Other","result":2})", OnlineSetResult::ErrorPassword},
        {R"({"result":"3"})", OnlineSetResult::NoneSsid},
        {R"({"result":9})", OnlineSetResult::OtherError},
        {R"({"result":4})", OnlineSetResult::NotDefine},
        {R"({"result":8})", OnlineSetResult::NotDefine},
        {R"({"result":-1})", OnlineSetResult::NotDefine},
        {R"({"ssid":"Home"})", OnlineSetResult::NotDefine},
        {R"({"result":"nine"})", OnlineSetResult::NotDefine},
    };
    for (const Case& c : cases) {
        // Every row runs the same assertions, so the trace puts the row's JSON into the failure
        // message.
        SCOPED_TRACE(c.result);
        const auto record = decode<WlanOnlineResultModel>(c.result);
        // An unusable code must still give a record; stopping here also keeps the next line from
        // dereferencing an empty optional.
        ASSERT_TRUE(record);
        EXPECT_EQ(record->onlineSetResult(), c.expected);
    }
    // The table checks only the outcome, so the network name is checked here, on a reply whose
    // code reports an error.
    EXPECT_EQ(decode<WlanOnlineResultModel>(R"({"ssid":"Home","result":2})")->ssid, "Home");
}

// A missing value tests as false without failing the decode. The number 1 and the text "true" are
// accepted as well as a JSON true.
TEST(SettingsRepliesTest, YesNoRepliesKeepFalseWithoutAValue) {
    EXPECT_FALSE(decode<SuccessResultModel>("{}")->value);
    EXPECT_TRUE(decode<SuccessResultModel>(R"({"value":true})")->value);
    EXPECT_TRUE(decode<SuccessResultModel>(R"({"value":1})")->value);
    EXPECT_FALSE(decode<ActionDetectModel>("{}")->value);
    EXPECT_TRUE(decode<LightingFreqModel>(R"({"value":"true"})")->value);
}

TEST(SettingsRepliesTest, CredentialRecordsLeaveMissingMembersEmpty) {
    // The expiry arrives as text and must come out as the number 60.
    const auto upload = decode<RscUploadTokenModel>(
        R"({"resourceId":"r1","uploadUrl":"https://u.example.test/p","uploadTokenExpire":"60"})");
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->resourceId, "r1");
    EXPECT_EQ(upload->uploadTokenExpire, 60);
    EXPECT_FALSE(upload->uploadToken);
    EXPECT_FALSE(upload->context);

    // The download credentials keep their expiry as text, unlike the upload token's number.
    const auto download = decode<OBSUploadToken>(R"({"tokenExpire":1800000000,"label":"rec"})");
    ASSERT_TRUE(download);
    // Here the conversion runs the other way: a JSON number becomes its decimal digits.
    EXPECT_EQ(download->tokenExpire, "1800000000");
    EXPECT_EQ(download->label, "rec");
    EXPECT_FALSE(download->accessKeySecret);
}

TEST(SettingsRepliesTest, ManagementAndTimeRepliesDecode) {
    EXPECT_FALSE(decode<FwVersionUpgradeModel>("{}")->success);
    EXPECT_TRUE(decode<FwVersionUpgradeModel>(R"({"success":true})")->success);

    const auto reauth = decode<SnapshotUrlReauthModel>(R"({"url":"https://s.example.test/1"})");
    EXPECT_EQ(reauth->url, "https://s.example.test/1");
    EXPECT_FALSE(reauth->did);

    // Both numbers must arrive as text, 1 as "1" and the nested 540 as "540".
    const auto time = decode<TimeConfigModel>(
        R"({"value":1,"data":{"autoAdjust":"1","tzName":"Asia/Tokyo","tzValue":540}})");
    ASSERT_TRUE(time);
    EXPECT_EQ(time->value, "1");
    ASSERT_TRUE(time->data);
    EXPECT_EQ(time->data->tzValue, "540");
    // Text in place of the nested object leaves data unset, yet the record itself still decodes.
    EXPECT_FALSE(decode<TimeConfigModel>(R"({"data":"none"})")->data);
}

}  // namespace
