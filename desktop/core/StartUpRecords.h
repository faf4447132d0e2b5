// Records of the sign-in chain: start-up data, account node, challenge and sign-in replies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desktop/core/RecordIo.h"

namespace nimbrel {

// Each member starts as the four-letter text "null", not as an empty string. A member that was
// never filled therefore passes an empty() test, and code that needs a real address has to compare
// with "null" first.
struct AppConfig {
    std::string emcPortalUrl = "null";
    std::string storePortalUrl = "null";
    std::string storePortalWebUrl = "null";
    std::string camEmcPortalUrl = "null";
    std::string camStorPortalUrl = "null";
    std::string agreementUrl = "null";
    std::string privacyUrl = "null";
    std::string cloudStorAgreementUrl = "null";
    std::string faqv2Url = "null";
    std::string faqUrl = "null";
    // Held as one text in spite of the plural name; whoever reads the record has to split it.
    std::string mktCountryCodes = "null";
    std::string lanDiscoVendorCodes = "null";
    std::string wanIp = "null";
    std::string country = "null";
    std::string locale = "null";
    std::string curAppVersionValue = "null";
    std::string capUrl = "null";
    std::string uacUrl = "null";

    // The fields template below is the record's single list of keys. Self is deduced, so the same
    // list serves a const record and a changeable one, and IO decides what is done with each pair.
    // A new member needs its own line there as well, or no IO object ever meets it.
    NIMBREL_RECORD(AppConfig)
    template <class Self, class IO>
    static void fields(Self& self, IO& io) {
        // The quoted key and the member are tied together only here. Renaming a member is harmless
        // while its key text stays the same; changing the key text changes which entry the member
        // belongs to.
        io.text("emcPortalUrl", self.emcPortalUrl);
        io.text("storePortalUrl", self.storePortalUrl);
        io.text("storePortalWebUrl", self.storePortalWebUrl);
        io.text("camEmcPortalUrl", self.camEmcPortalUrl);
        io.text("camStorPortalUrl", self.camStorPortalUrl);
        io.text("agreementUrl", self.agreementUrl);
        io.text("privacyUrl", self.privacyUrl);
        io.text("cloudStorAgreementUrl", self.cloudStorAgreementUrl);
        io.text("faqv2Url", self.faqv2Url);
        io.text("faqUrl", self.faqUrl);
        io.text("mktCountryCodes", self.mktCountryCodes);
        io.text("lanDiscoVendorCodes", self.lanDiscoVendorCodes);
        io.text("wanIp", self.wanIp);
        io.text("country", self.country);
        io.text("locale", self.locale);
        io.text("curAppVersionValue", self.curAppVersionValue);
        io.text("capUrl", self.capUrl);
        io.text("uacUrl", self.uacUrl);
    }
};

// One device-cloud region.
struct MultiSdc {
    std::string name = "null";
    std::string defaultOpt = "null";
    std::string serverOpt = "null";
    // Starts as an empty list with no "null" marker, so a region without options and a record that
    // was never filled look the same.
    std::vector<std::string> regionOpts;
    std::string devUrl = "null";
    std::string appUrl = "null";
    std::string portalMgrUrl = "null";

    NIMBREL_RECORD(MultiSdc)
    template <class Self, class IO>
    static void fields(Self& self, IO& io) {
        io.text("name", self.name);
        io.text("defaultOpt", self.defaultOpt);
        io.text("serverOpt", self.serverOpt);
        io.textList("regionOpts", self.regionOpts);
        io.text("devUrl", self.devUrl);
        io.text("appUrl", self.appUrl);
        io.text("portalMgrUrl", self.portalMgrUrl);
    }
};

// Reply of "/api/v1/app-startup".
struct AppStartUpBean {
    // Absent differs from present but unfilled: a config that is there can still hold "null" in
    // its members, so both need checking before an address is used.
    std::optional<AppConfig> appConfig;
    // Has two kinds of nothing: no list, and a list with no regions. Test the optional before
    // asking for the size.
    std::optional<std::vector<MultiSdc>> multiSdc;

    NIMBREL_RECORD(AppStartUpBean)
    template <class Self, class IO>
    static void fields(Self& self, IO& io) {
        io.record("appConfig", self.appConfig);
        io.records("multiSdc", self.multiSdc);
    }
};

// Reply of the account-node query.
struct AccountNodeBean {
    // A text, not a flag. Any non-empty content, even "false", would pass an emptiness test, so
    // compare the content itself.
    std::string accountExisted = "null";
    std::string nodeName = "null";
    std::string uacNodeUrl = "null";
    std::string crCode = "null";
    std::string ctCode = "null";

    NIMBREL_RECORD(AccountNodeBean)
    template <class Self, class IO>
    static void fields(Self& self, IO& io) {
        io.text("accountExisted", self.accountExisted);
        io.text("nodeName", self.nodeName);
        io.text("uacNodeUrl", self.uacNodeUrl);
        io.text("crCode", self.crCode);
        io.text("ctCode", self.ctCode);
    }
};

// Reply of the sign-in challenge: the keys of the password sealing, as sent.
struct ChallengeBean {
    // The three keys are optional and have no "null" default, because that word is itself readable
    // Base64: it decodes to 3 bytes, and crypto_util would then complain of a key of the wrong
    // length instead of a missing one.
    std::optional<std::string> serverPubKey;
    std::optional<std::string> clientPubKey;
    std::optional<std::string> clientSecretKey;

    NIMBREL_RECORD(ChallengeBean)
    template <class Self, class IO>
    static void fields(Self& self, IO& io) {
        // strictText goes with the optional members, while text goes with those that default to
        // "null". Keep the member's type and the call in step.
        io.strictText("serverPubKey", self.serverPubKey);
        io.strictText("clientPubKey", self.clientPubKey);
        io.strictText("clientSecretKey", self.clientSecretKey);
    }
};

// Identity of the signed-in account.
struct Ident {
    std::string nodeName = "null";
    // AccountNodeBean has a member under the same key. The two are filled from different replies
    // and nothing here keeps them equal.
    std::string uacNodeUrl = "null";
    std::string phone = "null";
    std::string region = "null";
    std::string continent = "null";
    std::string status = "null";

    NIMBREL_RECORD(Ident)
    template <class Self, class IO>
    static void fields(Self& self, IO& io) {
        io.text("nodeName", self.nodeName);
        io.text("uacNodeUrl", self.uacNodeUrl);
        io.text("phone", self.phone);
        io.text("region", self.region);
        io.text("continent", self.continent);
        io.text("status", self.status);
    }
};

// Reply of the sign-in: tokens, alias and identity. Held in memory only.
struct SignInBean {
    std::string accessToken = "null";
    std::string refreshToken = "null";
    std::string scope = "null";
    std::string tokenType = "null";
    // Both expiry values are texts and have to be parsed before any arithmetic; the default "null"
    // is not a number.
    std::string accessExpiresIn = "null";
    std::string refreshExpiresIn = "null";
    // The default is a non-empty text that an HMAC would accept as a key, so an emptiness test
    // does not show that a token was received.
    std::string signToken = "null";
    std::string uid = "null";
    std::string alias = "null";
    std::string regTime = "null";
    std::string pushEnable = "null";
    // Stays without a value when no identity was filled in, so test it before reading a member
    // such as phone.
    std::optional<Ident> ident;
    std::string lastClient = "null";
    std::string lastLogining = "null";

    NIMBREL_RECORD(SignInBean)
    template <class Self, class IO>
    static void fields(Self& self, IO& io) {
        io.text("accessToken", self.accessToken);
        io.text("refreshToken", self.refreshToken);
        io.text("scope", self.scope);
        io.text("tokenType", self.tokenType);
        io.text("accessExpiresIn", self.accessExpiresIn);
        io.text("refreshExpiresIn", self.refreshExpiresIn);
        io.text("signToken", self.signToken);
        io.text("uid", self.uid);
        io.text("alias", self.alias);
        io.text("regTime", self.regTime);
        io.text("pushEnable", self.pushEnable);
        io.record("ident", self.ident);
        io.text("lastClient", self.lastClient);
        io.text("lastLogining", self.lastLogining);
    }
};

}  // namespace nimbrel
