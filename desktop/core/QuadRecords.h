// Records that are no cloud replies: the user's quad groups (kept in the preferences
// store) and the region catalogue of the login screen (an application asset).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/core/RecordIo.h"

namespace nimbrel {

// One camera placed in a tile (0 to 3) of a group.
struct Quad {
    std::optional<std::string> deviceId;
    std::optional<int64_t> no;

    NIMBREL_RECORD(Quad)
    template <class Self, class IO>
    static void fields(Self& self, IO& io) {
        io.strictText("deviceId", self.deviceId);
        io.strictInt("no", self.no);
    }
};

// One named group of up to four cameras.
struct QuadInfos {
    std::string name;
    std::optional<std::vector<Quad>> devices;

    NIMBREL_RECORD(QuadInfos)
    template <class Self, class IO>
    static void fields(Self& self, IO& io) {
        io.requiredText("name", self.name);
        io.records("devices", self.devices);
    }
};

// All groups of one user: the stored form is the JSON text of `toJson()`.
struct QuadModel {
    // Reads a stored entry; no entry (or no signed-in user) reads as the empty object, which
    // gives no `quadInfos`. Nothing, with `error` set, for an entry that cannot be read.
    static std::optional<QuadModel> fromStoredText(const std::optional<std::string>& text,
                                                   std::string* error = nullptr);
    std::string toStoredText() const;

    std::optional<std::vector<QuadInfos>> quadInfos;

    NIMBREL_RECORD(QuadModel)
    template <class Self, class IO>
    static void fields(Self& self, IO& io) {
        io.records("quadInfos", self.quadInfos);
    }
};

// One country or region: calling code, names and codes.
struct Region {
    std::optional<int64_t> code;
    std::optional<std::string> zht;
    std::optional<std::string> en;
    std::optional<std::string> locale;
    std::optional<std::string> continent;
    std::optional<std::string> zhs;
    std::optional<std::string> cs;
    std::optional<std::string> fr;
    std::optional<std::string> de;
    std::optional<std::string> it;
    std::optional<std::string> ja;
    std::optional<std::string> pt;
    std::optional<std::string> es;
    std::optional<std::string> tr;
    std::optional<std::string> vi;

    NIMBREL_RECORD(Region)
    template <class Self, class IO>
    static void fields(Self& self, IO& io) {
        io.strictInt("code", self.code);
        io.strictText("zht", self.zht);
        io.strictText("en", self.en);
        io.strictText("locale", self.locale);
        io.strictText("continent", self.continent);
        io.strictText("zhs", self.zhs);
        io.strictText("cs", self.cs);
        io.strictText("fr", self.fr);
        io.strictText("de", self.de);
        io.strictText("it", self.it);
        io.strictText("ja", self.ja);
        io.strictText("pt", self.pt);
        io.strictText("es", self.es);
        io.strictText("tr", self.tr);
        io.strictText("vi", self.vi);
    }
};

// The region catalogue. `parse` reads the asset text, which must be a JSON object.
struct RegionsModel {
    std::optional<std::vector<Region>> content;
    static std::optional<RegionsModel> parse(std::string_view text, std::string* error = nullptr);

    NIMBREL_RECORD(RegionsModel)
    template <class Self, class IO>
    static void fields(Self& self, IO& io) {
        io.records("content", self.content);
    }
};

}  // namespace nimbrel
