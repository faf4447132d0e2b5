// JSON and archive forms of the address, node and country records.
#include "macos/net/AccessNodeModel.h"
#include "macos/net/CountryModel.h"
#include "macos/net/ServerUrlsModel.h"
#include "macos/support/Archive.h"

// The member name doubles as the JSON key: ZQ_READ(uacUrl) becomes platform::read(j, "uacUrl",
// r.uacUrl). Renaming a member therefore changes the JSON format. Both macros need variables named
// j and r in scope.
#define ZQ_READ(field) platform::read(j, #field, r.field)
#define ZQ_WRITE(field) platform::write(j, #field, r.field)

void from_json(const platform::Json& j, ServerUrlsModel& r) {
    ZQ_READ(uacUrl);
    ZQ_READ(agreementUrl);
    ZQ_READ(privacyUrl);
    ZQ_READ(cloudStorAgreementUrl);
    ZQ_READ(capUrl);
    ZQ_READ(emcPortalUrl);
    ZQ_READ(storePortalUrl);
    ZQ_READ(wanIp);
    ZQ_READ(faqUrl);
    ZQ_READ(faqv2Url);
    ZQ_READ(mktCountryCodes);
    ZQ_READ(lanDiscoVendorCodes);
    ZQ_READ(country);
    ZQ_READ(mallUrl);
    ZQ_READ(storePortalWebUrl);
}

// Writes the same fields that from_json() reads; a field added to only one of the two is lost on a
// round trip.
void to_json(platform::Json& j, const ServerUrlsModel& r) {
    ZQ_WRITE(uacUrl);
    ZQ_WRITE(agreementUrl);
    ZQ_WRITE(privacyUrl);
    ZQ_WRITE(cloudStorAgreementUrl);
    ZQ_WRITE(capUrl);
    ZQ_WRITE(emcPortalUrl);
    ZQ_WRITE(storePortalUrl);
    ZQ_WRITE(wanIp);
    ZQ_WRITE(faqUrl);
    ZQ_WRITE(faqv2Url);
    ZQ_WRITE(mktCountryCodes);
    ZQ_WRITE(lanDiscoVendorCodes);
    ZQ_WRITE(country);
    ZQ_WRITE(mallUrl);
    ZQ_WRITE(storePortalWebUrl);
}

// One list feeds the JSON reader and writer and both archive functions, so a field added here
// reaches all four.
#define ZQ_NODE_FIELDS(X) \
    X(accountExisted) X(nodeName) X(uacNodeUrl) X(mgrNodeUrl) X(crCode) X(ctCode)
#define ZQ_COUNTRY_FIELDS(X) X(code) X(zht) X(en) X(locale) X(continent) X(zhs)
// These forms bring their own semicolon, since the lists separate their entries only by spaces.
#define ZQ_READ_STMT(field) ZQ_READ(field);
#define ZQ_WRITE_STMT(field) ZQ_WRITE(field);
// The archive forms expect the archive in a variable named a, and use the member name as its key.
#define ZQ_PUT_STMT(field) archive::put(a, #field, r.field);
#define ZQ_GET_STMT(field) archive::get(a, #field, r.field);

void from_json(const platform::Json& j, AccessNodeModel& r) {
    ZQ_NODE_FIELDS(ZQ_READ_STMT)
}

void to_json(platform::Json& j, const AccessNodeModel& r){ZQ_NODE_FIELDS(ZQ_WRITE_STMT)}

platform::Json encodeArchive(const AccessNodeModel& r) {
    platform::Json a = archive::begin("AccessNodeModel");
    ZQ_NODE_FIELDS(ZQ_PUT_STMT)
    return a;
}

// The class name must match the one given to archive::begin() above. On a mismatch r is left
// untouched.
bool decodeArchive(const platform::Json& a, AccessNodeModel& r) {
    if (!archive::isClass(a, "AccessNodeModel")) {
        return false;
    }
    ZQ_NODE_FIELDS(ZQ_GET_STMT)
    return true;
}

void from_json(const platform::Json& j, CountryModel& r) {
    ZQ_COUNTRY_FIELDS(ZQ_READ_STMT)
}

void to_json(platform::Json& j, const CountryModel& r){ZQ_COUNTRY_FIELDS(ZQ_WRITE_STMT)}

platform::Json encodeArchive(const CountryModel& r) {
    platform::Json a = archive::begin("CountryModel");
    ZQ_COUNTRY_FIELDS(ZQ_PUT_STMT)
    return a;
}

// Same rule as for the node record: the name is checked before any field is read.
bool decodeArchive(const platform::Json& a, CountryModel& r) {
    if (!archive::isClass(a, "CountryModel")) {
        return false;
    }
    ZQ_COUNTRY_FIELDS(ZQ_GET_STMT)
    return true;
}
