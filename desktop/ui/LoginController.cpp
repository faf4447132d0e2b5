#include "desktop/ui/LoginController.h"

#include <unistd.h>

#include <QUuid>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "desktop/core/Api.h"
#include "desktop/core/AppSession.h"
#include "desktop/core/Log.h"
#include "desktop/texts/l10n.h"
#include "desktop/ui/AppPages.h"
#include "desktop/ui/Env.h"
#include "desktop/ui/NmbToast.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Resources.h"

namespace nimbrel {

namespace {

size_t codePoints(const std::string& text) {
    size_t count = 0;
    for (unsigned char c : text) {
        count += (c & 0xC0) != 0x80;
    }
    return count;
}

std::string trimmed(const std::string& text) {
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    size_t start = 0;
    size_t end = text.size();
    while (start < end && blank(text[start])) {
        ++start;
    }
    while (end > start && blank(text[end - 1])) {
        --end;
    }
    return text.substr(start, end - start);
}

std::string dnsName() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) {
        return "";
    }
    // The kernel's name as configured; nothing is looked up on the network.
    return host;
}

}  // namespace

void LoginController::onInit() {
    initPlatformState();
    initLoginView();
    initRegionsList();
    regionLocale.watch([this](const std::string& locale) {
        if (!locale.empty()) {
            regionController.set(regionName.get() + " +" + regionCode.get());
        }
    });
}

void LoginController::onReady() {
    if (*closed_) {
        return;
    }
    userNameController.watch([this](const std::string&) { updateButton(); });
    passwordController.watch([this](const std::string&) { updateButton(); });
    searchController.watch([this](const std::string& text) { search(text); });
}

void LoginController::onClose() {
    *closed_ = true;
}

void LoginController::initPlatformState() {
    // Not waited for by the screen: it completes one turn later.
    platform::dispatch::mainQueue().async([] {
        AppSession::agentName = dnsName();
        AppSession::agentToken = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    });
}

void LoginController::initLoginView() {
    const std::string user = platform::UserDefaults::standard().stringForKey(keyRememberUsername());
    platform::KeychainStatus status = platform::KeychainStatus::Success;
    const std::string password =
        platform::Keychain::shared()
            .get(kRememberedPasswordService, keyRememberPassword(), &status)
            .value_or("");
    if (!user.empty() && status == platform::KeychainStatus::Locked) {
        // The field stays empty with "remember" ticked: the user is told why, once the screen
        // has its size.
        auto closed = closed_;
        platform::dispatch::mainQueue().async([closed] {
            if (!*closed) {
                NmbToast::showTip(S::current().login_keyring_locked());
            }
        });
    }
    canLogin.set(!user.empty() && !password.empty());
    remember.set(!user.empty());
    userNameController.set(user);
    passwordController.set(password);
}

void LoginController::initRegionsList() {
    // Completes later, like a read of the asset: the watch on the region is in place by then.
    auto closed = closed_;
    platform::dispatch::mainQueue().async([this, closed] {
        if (!*closed) {
            loadRegions();
        }
    });
}

void LoginController::loadRegions() {
    const auto path = platform::ui::Resources::root() / "assets" / "countrycode.json";
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    const auto model = in ? RegionsModel::parse(text.str(), &error) : std::nullopt;
    if (!model) {
        reportUnhandledError("region list " + path.string() + ": " +
                             (in ? error : std::string("cannot be read")));
        return;
    }
    if (model->content) {
        regionsList.insert(regionsList.end(), model->content->begin(), model->content->end());
    }
    setShowRegions(regionsList);
    const std::string country = systemCountry();
    for (const Region& region : regionsList) {
        if (region.locale && *region.locale == country) {
            regionCode.set(region.code ? std::to_string(*region.code) : "");
            regionName.set(region.en.value_or(""));
            regionContinent.set(region.continent.value_or(""));
            regionLocale.set(region.locale.value_or(""));
            return;
        }
    }
}

std::string LoginController::systemCountry() {
    return platform::regionCode();
}

bool LoginController::isPhoneNumber(const std::string& userName) {
    static const std::regex pattern(R"(^[+]*[(]{0,1}[0-9]{1,4}[)]{0,1}[-\s\./0-9]*$)");
    const size_t length = codePoints(userName);
    return length >= 9 && length <= 16 && std::regex_match(userName, pattern);
}

std::string LoginController::phoneUserName(const std::string& code, const std::string& userName) {
    const std::string padding = code.size() >= 4 ? "" : std::string(4 - code.size(), '0');
    return padding + code + userName;
}

void LoginController::updateButton() {
    const bool bothTyped = !userNameController.get().empty() && !passwordController.get().empty();
    if (canLogin.get() && !bothTyped) {
        canLogin.set(false);
    } else if (!canLogin.get() && bothTyped) {
        canLogin.set(true);
    }
}

void LoginController::search(const std::string& text) {
    if (text.empty()) {
        setShowRegions(regionsList);
        return;
    }
    const auto lower = [](std::string value) {
        for (char& c : value) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return value;
    };
    const std::string prefix = lower(text);
    std::vector<Region> shown;
    for (const Region& region : regionsList) {
        if (lower(region.en.value_or("")).rfind(prefix, 0) == 0) {
            shown.push_back(region);
        }
    }
    setShowRegions(std::move(shown));
}

void LoginController::setShowRegions(std::vector<Region> regions) {
    showRegionsList = std::move(regions);
    showRegionsRevision.set(showRegionsRevision.get() + 1);
}

void LoginController::selectRegion(const Region& region) {
    regionCode.set(region.code ? std::to_string(*region.code) : "");
    regionName.set(region.en.value_or(""));
    regionLocale.set(region.locale.value_or(""));
    regionContinent.set(region.continent.value_or(""));
}

void LoginController::login() {
    loading.set(true);
    const std::string userName = userNameController.get();
    const std::string password = passwordController.get();
    std::string sent = userName;
    if (isPhoneNumber(userName)) {
        if (regionCode.get().empty()) {
            NmbToast::showTip("Please select an countryCode first");
            loading.set(false);
            return;
        }
        sent = phoneUserName(regionCode.get(), userName);
    }
    // The controller may be closed before the reply arrives; the callbacks then do nothing.
    auto closedFlag = closed_;
    Api::signIn(
        sent, password, regionLocale.get(), regionContinent.get(),
        [this, closedFlag](const std::optional<std::string>& error) {
            if (*closedFlag) {
                return;
            }
            loading.set(false);
            NmbToast::showTip(error && !error->empty() ? *error : "Sign-in failed");
        },
        [this, closedFlag, userName, password](const SignInBean&) {
            if (*closedFlag) {
                return;
            }
            doAfterLogin(userName, password);
        });
}

void LoginController::doAfterLogin(const std::string& userName, const std::string& password) {
    AppSession::userName = trimmed(userName);
    auto& defaults = platform::UserDefaults::standard();
    auto& keychain = platform::Keychain::shared();
    if (remember.get()) {
        defaults.set(keyRememberUsername(), userName);
        // Without a Secret Service only the account name is kept; the password goes nowhere.
        const auto status =
            keychain.set(kRememberedPasswordService, keyRememberPassword(), password);
        if (status != platform::KeychainStatus::Success) {
            debugLog(std::string("remembered password not kept: ") + platform::describe(status));
        }
    } else {
        defaults.set(keyRememberUsername(), "");
        keychain.remove(kRememberedPasswordService, keyRememberPassword());
    }
    loading.set(false);
    AppPages::offAllNamed(AppPages::kHome);
}

}  // namespace nimbrel
