// JSON and archive forms of the address, node and country records.
#include "macos/session/AccessNodeModel.h"
#include "macos/session/CountryModel.h"
#include "macos/session/ServerUrlsModel.h"
#include "macos/support/Archive.h"

// The addresses are spelled out here and again in to_json rather than kept in a shared list. A new
// member must be added to both functions, or it is lost in one direction.
void from_json(const platform::Json& j, ServerUrlsModel& r) {
    // The macro is given only the field name and takes `j` and `r` from the surrounding function,
    // so these parameters cannot be renamed on their own.
    ZQ_RECORD_READ(uacUrl)
    ZQ_RECORD_READ(agreementUrl)
    ZQ_RECORD_READ(privacyUrl)
    ZQ_RECORD_READ(cloudStorAgreementUrl)
    ZQ_RECORD_READ(capUrl)
    ZQ_RECORD_READ(emcPortalUrl)
    ZQ_RECORD_READ(storePortalUrl)
    ZQ_RECORD_READ(wanIp)
    ZQ_RECORD_READ(faqUrl)
    ZQ_RECORD_READ(faqv2Url)
    ZQ_RECORD_READ(mktCountryCodes)
    ZQ_RECORD_READ(lanDiscoVendorCodes)
    ZQ_RECORD_READ(country)
    ZQ_RECORD_READ(mallUrl)
    ZQ_RECORD_READ(storePortalWebUrl)
}

void to_json(platform::Json& j, const ServerUrlsModel& r) {
    ZQ_RECORD_WRITE(uacUrl)
    ZQ_RECORD_WRITE(agreementUrl)
    ZQ_RECORD_WRITE(privacyUrl)
    ZQ_RECORD_WRITE(cloudStorAgreementUrl)
    ZQ_RECORD_WRITE(capUrl)
    ZQ_RECORD_WRITE(emcPortalUrl)
    ZQ_RECORD_WRITE(storePortalUrl)
    ZQ_RECORD_WRITE(wanIp)
    ZQ_RECORD_WRITE(faqUrl)
    ZQ_RECORD_WRITE(faqv2Url)
    ZQ_RECORD_WRITE(mktCountryCodes)
    ZQ_RECORD_WRITE(lanDiscoVendorCodes)
    ZQ_RECORD_WRITE(country)
    ZQ_RECORD_WRITE(mallUrl)
    ZQ_RECORD_WRITE(storePortalWebUrl)
}

// The node and country lists each feed four functions, JSON and archive in both directions, so one
// added name reaches all of them.
#define ZQ_NODE_FIELDS(X) \
    X(accountExisted) X(nodeName) X(uacNodeUrl) X(mgrNodeUrl) X(crCode) X(ctCode)
#define ZQ_COUNTRY_FIELDS(X) X(code) X(zht) X(en) X(locale) X(continent) X(zhs)

void from_json(const platform::Json& j, AccessNodeModel& r) {
    ZQ_NODE_FIELDS(ZQ_RECORD_READ)
}

void to_json(platform::Json& j, const AccessNodeModel& r){ZQ_NODE_FIELDS(ZQ_RECORD_WRITE)}

platform::Json encodeArchive(const AccessNodeModel& r) {
    platform::Json a = archive::begin("AccessNodeModel");
    // The archive macros likewise rely on the local names `a` and `r`.
    ZQ_NODE_FIELDS(ZQ_ARCHIVE_PUT)
    return a;
}

bool decodeArchive(const platform::Json& a, AccessNodeModel& r) {
    // The name must equal the one given to archive::begin above; if only one of them changed,
    // archives written here would be refused. A refusal leaves `r` untouched.
    if (!archive::isClass(a, "AccessNodeModel")) {
        return false;
    }
    ZQ_NODE_FIELDS(ZQ_ARCHIVE_GET)
    return true;
}

void from_json(const platform::Json& j, CountryModel& r) {
    ZQ_COUNTRY_FIELDS(ZQ_RECORD_READ)
}

void to_json(platform::Json& j, const CountryModel& r){ZQ_COUNTRY_FIELDS(ZQ_RECORD_WRITE)}

platform::Json encodeArchive(const CountryModel& r) {
    platform::Json a = archive::begin("CountryModel");
    ZQ_COUNTRY_FIELDS(ZQ_ARCHIVE_PUT)
    return a;
}

bool decodeArchive(const platform::Json& a, CountryModel& r) {
    // Keeps a node archive from being taken for a country, as the two records share no field names
    // that would tell them apart by value.
    if (!archive::isClass(a, "CountryModel")) {
        return false;
    }
    ZQ_COUNTRY_FIELDS(ZQ_ARCHIVE_GET)
    return true;
}
