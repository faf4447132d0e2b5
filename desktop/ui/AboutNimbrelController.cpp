/*
 * Fills the observables behind the about dialog with the edition's name and the version compiled
 * in, and hands the session's terms and privacy addresses to the browser, passing an empty string
 * where there is none.
 */
#include "desktop/ui/AboutNimbrelController.h"

#include "desktop/core/AppSession.h"
#include "desktop/ui/Env.h"
#include "platform/ui/UrlOpener.h"

#ifndef NIMBREL_DESK_VERSION
#error "NIMBREL_DESK_VERSION is set by the build"
#endif

namespace nimbrel {

void AboutNimbrelController::loadPackageInfo() {
    appName.set(Env::editionName());
    version.set(NIMBREL_DESK_VERSION);
}

void AboutNimbrelController::launchAgreement() {
    platform::ui::UrlOpener::open(AppSession::agreementUrl.value_or(""));
}

void AboutNimbrelController::launchPrivacy() {
    platform::ui::UrlOpener::open(AppSession::privacyUrl.value_or(""));
}

}  // namespace nimbrel
