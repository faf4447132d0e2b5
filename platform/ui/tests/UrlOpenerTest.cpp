/*
 * Checks which addresses UrlOpener passes on, what it logs on a refusal, and how it reports a
 * failed opening. The fixture replaces the opener with a handler that records the address and
 * returns accept, and it sends Qt's log output to a list. Both are process-wide, so TearDown puts
 * the previous ones back.
 */
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QUrl>
#include <string>
#include <vector>

#include "QtApp.h"
#include "platform/ui/UrlOpener.h"

using platform::ui::UrlOpener;

namespace {

// Qt's message handler is a plain function and cannot capture the fixture, so it reaches the
// current test's list through this pointer. While it is null, messages are dropped.
QStringList* gMessages = nullptr;

void capture(QtMsgType, const QMessageLogContext&, const QString& text) {
    if (gMessages) {
        gMessages->append(text);
    }
}

// Records what would have gone to the browser and what was logged.
class UrlOpenerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        qtApp();
        // The handler captures this, so it must be replaced before the fixture is destroyed.
        previousHandler = UrlOpener::setHandler([this](const QUrl& url) {
            opened.push_back(url.toString().toStdString());
            return accept;
        });
        gMessages = &messages;
        previousLog = qInstallMessageHandler(capture);
    }
    void TearDown() override {
        qInstallMessageHandler(previousLog);
        gMessages = nullptr;
        UrlOpener::setHandler(previousHandler);
    }

    std::vector<std::string> opened;
    QStringList messages;
    bool accept = true;
    UrlOpener::Handler previousHandler;
    QtMessageHandler previousLog = nullptr;
};

}  // namespace

TEST_F(UrlOpenerTest, OpensOnlyHttpAndHttpsAddresses) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://example.com/help?x=1", true},
        {"http://example.com", true},
        {"HTTPS://EXAMPLE.COM/Path", true},
        {"https://127.0.0.1:8443/a", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"data:text/html,<b>x</b>", false},
        {"mailto:someone@example.com", false},
        {"ftp://example.com/file", false},
        {"zqcamera://open?device=1", false},
        {"https://", false},
        {"http:/example.com", false},
        {"/relative/path", false},
        {"example.com", false},
        {"", false},
        {"https://exa mple.com", false},
    };
    for (const Case& c : cases) {
        opened.clear();
        messages.clear();
        EXPECT_EQ(UrlOpener::open(std::string_view(c.url)), c.allowed) << c.url;
        if (c.allowed) {
            EXPECT_EQ(opened.size(), 1u) << c.url;
            EXPECT_TRUE(messages.isEmpty()) << c.url;
        } else {
            EXPECT_TRUE(opened.empty()) << c.url;
            // An assertion that ends the test, because front() below needs a non-empty list.
            ASSERT_EQ(messages.size(), 1) << c.url;
            EXPECT_TRUE(messages.front().startsWith("Refused to open an address"))
                << messages.front().toStdString();
        }
    }
}

TEST_F(UrlOpenerTest, TheLogLineNeverCarriesTheAddress) {
    EXPECT_FALSE(UrlOpener::open(std::string_view("file:///home/user/secret-token-123")));
    ASSERT_EQ(messages.size(), 1);
    // The scheme may appear in the log, in quotes, but the path may not.
    EXPECT_TRUE(messages.front().contains("\"file\""));
    EXPECT_FALSE(messages.front().contains("secret-token-123"));
}

TEST_F(UrlOpenerTest, AFailureOfTheOpenerIsReported) {
    accept = false;
    EXPECT_FALSE(UrlOpener::open(QUrl("https://example.com")));
    // One recorded call shows that the address passed the check and that the false came from the
    // handler, not from a refusal.
    EXPECT_EQ(opened.size(), 1u);
}
