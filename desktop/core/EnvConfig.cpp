/*
 * Holds the built-in strings in function-local statics, created on first use; the name and vendor
 * code stay constant, while the two portals can be overwritten.
 */
#include "desktop/core/EnvConfig.h"

#include "nimbrel_core_config.h"

namespace nimbrel {

namespace {

std::string& uac() {
    static std::string value = NIMBREL_UAC_PORTAL;
    return value;
}

std::string& sdc() {
    static std::string value = NIMBREL_SDC_PORTAL;
    return value;
}

}  // namespace

const std::string& EnvConfig::editionName() {
    static const std::string value = NIMBREL_EDITION_NAME;
    return value;
}

const std::string& EnvConfig::vendorCode() {
    static const std::string value = NIMBREL_VENDOR_CODE;
    return value;
}

const std::string& EnvConfig::baseUacPortal() {
    return uac();
}

const std::string& EnvConfig::baseSdcPortal() {
    return sdc();
}

// Assigns in place, so a reference taken from an earlier getter call shows the new address too.
void EnvConfig::setPortals(std::string uacPortal, std::string sdcPortal) {
    uac() = std::move(uacPortal);
    sdc() = std::move(sdcPortal);
}

void EnvConfig::resetPortals() {
    uac() = NIMBREL_UAC_PORTAL;
    sdc() = NIMBREL_SDC_PORTAL;
}

}  // namespace nimbrel
