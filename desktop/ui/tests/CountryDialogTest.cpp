/*
 * Drives the region picker through its widgets with simulated clicks and key presses, then checks
 * what the list shows and what the login controller holds. The fixture starts the app and finds
 * the controller, and each test opens the picker by clicking the region field. Widgets are looked
 * up by name, and a null result is how the tests recognise that the dialog has closed.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include "desktop/ui/CountryDialog.h"
#include "desktop/ui/LoginController.h"
#include "desktop/ui/tests/UiTestSupport.h"

namespace nimbrel {
namespace {

using testsupport::pumpUntil;
using testsupport::settle;
using testsupport::UiFixture;

class CountryDialogTest : public UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        openApp();
        login = Controllers::find<LoginController>();
        settle(std::chrono::milliseconds(50));
        // The tests compare row counts with this list, so an empty one would let those checks pass
        // with nothing shown.
        ASSERT_FALSE(login->regionsList.empty());
    }
    // Call it again after the dialog has closed, since a list pointer from an earlier opening must
    // not be reused.
    QListWidget* openPicker() {
        QTest::mouseClick(find<QLineEdit>("regionField"), Qt::LeftButton);
        return find<QListWidget>("regionList");
    }
    std::vector<std::string> shown(QListWidget* list) {
        std::vector<std::string> texts;
        for (int i = 0; i < list->count(); ++i) {
            texts.push_back(list->item(i)->text().toStdString());
        }
        return texts;
    }
    LoginController* login = nullptr;
};

TEST_F(CountryDialogTest, SearchNarrowsByEnglishNamePrefixInAnyCase) {
    QListWidget* list = openPicker();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(static_cast<size_t>(list->count()), login->regionsList.size());
    auto* search = find<QLineEdit>("searchField");
    QTest::keyClicks(search, "G");
    const auto g = shown(list);
    QTest::keyClicks(search, "e");
    const auto ge = shown(list);
    ASSERT_FALSE(ge.empty());
    for (const std::string& text : ge) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(text.rfind("Ge", 0), 0u) << text;
    }
    EXPECT_NE(std::find(ge.begin(), ge.end(), "Germany   +49"), ge.end());
    QTest::keyClick(search, Qt::Key_Backspace);
    EXPECT_EQ(shown(list), g);
    EXPECT_GT(g.size(), ge.size());
    // The field still holds "G" here, so without clearing it the next keys would make "GGE".
    search->clear();
    QTest::keyClicks(search, "GE");  // upper case matches as lower case
    EXPECT_EQ(shown(list), ge);
    // The field becomes "GErmanyx", one letter longer than a full name.
    QTest::keyClicks(search, "rmanyx");
    EXPECT_TRUE(shown(list).empty());
    QTest::mouseClick(find<QPushButton>("searchCancel"), Qt::LeftButton);
    EXPECT_EQ(static_cast<size_t>(list->count()), login->regionsList.size());
    EXPECT_NE(find<QWidget>("CountryDialog"), nullptr);  // Cancel empties, does not close
}

TEST_F(CountryDialogTest, ChoosingARegionFillsTheFieldAndReopeningKeepsTheSearch) {
    QListWidget* list = openPicker();
    QTest::keyClicks(find<QLineEdit>("searchField"), "germ");
    ASSERT_EQ(list->count(), 1);
    const QRect row = list->visualItemRect(list->item(0));
    // Item rectangles are in viewport coordinates, so the click goes to the viewport and not to
    // the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(pumpUntil([&] { return find<QWidget>("CountryDialog") == nullptr; }));
    EXPECT_EQ(login->regionCode.get(), "49");
    EXPECT_EQ(login->regionName.get(), "Germany");
    EXPECT_EQ(login->regionLocale.get(), "DE");
    EXPECT_EQ(login->regionContinent.get(), "EU");
    EXPECT_EQ(find<QLineEdit>("regionField")->text(), "Germany +49");

    list = openPicker();
    EXPECT_EQ(find<QLineEdit>("searchField")->text(), "germ");
    EXPECT_EQ(list->count(), 1);
    // The close icon changes nothing.
    QTest::mouseClick(find<QToolButton>("closeButton"), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return find<QWidget>("CountryDialog") == nullptr; }));
    EXPECT_EQ(login->regionCode.get(), "49");
}

TEST_F(CountryDialogTest, AClickBesideThePanelDoesNotClose) {
    openPicker();
    auto* page = find<QWidget>("CountryDialog");
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(3, 3));
    // Gives a wrongly triggered close time to happen before the check.
    settle(std::chrono::milliseconds(50));
    EXPECT_NE(find<QWidget>("CountryDialog"), nullptr);
}

}  // namespace
}  // namespace nimbrel
