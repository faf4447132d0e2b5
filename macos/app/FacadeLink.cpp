/*
 * Answers each call straight from its source and keeps no copy.
 */
#include "macos/app/FacadeLink.h"

#include "macos/kit/MacUUID.h"
#include "macos/net/NetAPI.h"

namespace {
// Turns an empty address into none, so callers have a single way to see that it is absent.
std::optional<std::string> nonEmpty(std::string text) {
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}
}  // namespace

std::string FacadeLink::uuidForDevice() {
    return MacUUID::uuidForDevice();
}

std::optional<std::string> FacadeLink::getprivacyUrl() {
    return nonEmpty(NetAPI::shared().privacyUrl());
}

std::optional<std::string> FacadeLink::getAgreementUrl() {
    return nonEmpty(NetAPI::shared().agreementUrl());
}
