// The store's promotion records name their days through the kit's calendar texts, which the
// program installs at start (the store sits below the kit and cannot call it itself).
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "macos/kit/CalenderUtil.h"
#include "macos/store/ActivityRecords.h"
#include "platform/foundation/UserDefaults.h"

// The promotion's day texts come from the interface kit's calendar texts, installed as the
// program does at start.
TEST(PromotionDayTextTest, PromotionDayTextsInTheUsersLanguage) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("zq-store-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    auto defaults = std::make_shared<platform::UserDefaults>(dir / "defaults.json");
    platform::UserDefaults::setStandard(defaults);
    installMonthAndDayText(
        [](std::string_view day) { return CalenderUtil::dateDescMonAndDay(day); });

    struct Case {
        const char* language;
        std::optional<std::string> start, end;
        std::optional<std::string> startText, endText;
    } cases[] = {
        {"en", "20240105", "2024-01-05", "Jan.05", "Jan.05"},
        {"de", "2023-03-09", std::nullopt, "09.März ", std::nullopt},
        {"en", std::nullopt, "2024", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        defaults->set("AppleLanguages", platform::Json::array({c.language}));
        CloudStorActivity activity;
        activity.startDate = c.start;
        activity.endDate = c.end;
        EXPECT_EQ(activity.startDateMMdd(), c.startText) << c.language;
        EXPECT_EQ(activity.endDateMMdd(), c.endText) << c.language;
    }

    installMonthAndDayText(nullptr);
    CloudStorActivity activity;
    activity.startDate = "20240105";
    EXPECT_FALSE(activity.startDateMMdd());
    platform::UserDefaults::setStandard(nullptr);
    std::filesystem::remove_all(dir);
}
