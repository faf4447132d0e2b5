/*
 * Keeps the download folder in an observable that starts at the default, takes over a stored value
 * on init, and is written back once the folder picker answers.
 */
#include "desktop/ui/SettingController.h"

#include "desktop/texts/l10n.h"
#include "desktop/ui/Env.h"
#include "desktop/ui/FolderLauncher.h"
#include "desktop/ui/PathUtil.h"
#include "platform/foundation/UserDefaults.h"

namespace nimbrel {

namespace {

void openCreated(const std::filesystem::path& folder) {
    if (auto created = PathUtil::createCacheDir(folder)) {
        FolderLauncher::open(*created);
    }
}

}  // namespace

SettingController::SettingController() : cacheDir(Config::defaultCacheDir().string()) {}

void SettingController::onInit() {
    const std::string stored = platform::UserDefaults::standard().stringForKey(keyAppCacheDir());
    // An empty stored string counts as no choice, so the default from the constructor stays.
    if (!stored.empty()) {
        cacheDir.set(stored);
    }
}

void SettingController::chooseCacheDir() {
    FolderLauncher::pick(
        S::current().common_confirm(), cacheDir.get(), [this](std::optional<std::string> picked) {
            if (picked && !picked->empty()) {
                cacheDir.set(*picked);
            }
            // Because this also runs after a cancel, a first cancel stores the default path, and a
            // later onInit reads it back like a chosen one.
            platform::UserDefaults::standard().set(keyAppCacheDir(), cacheDir.get());
        });
}

void SettingController::checkLocalPhoto() {
    openCreated(PathUtil::accountImageDir());
}

void SettingController::checkLocalVideo() {
    openCreated(PathUtil::accountRecordDir());
}

}  // namespace nimbrel
