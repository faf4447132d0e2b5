#pragma once
// The rule tables that fixtures/make_rule_tables.py worked out, and the strings table they
// assume (installed for the program's lifetime of a test).

#include <fstream>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "macos/support/CameraUtils.h"

namespace storetest {

inline const nlohmann::json& ruleTables() {
    static const nlohmann::json tables = [] {
        std::ifstream in(std::string(ZQ_SOURCE_DIR) +
                         "/macos/store/tests/fixtures/rule_tables.json");
        return nlohmann::json::parse(in);
    }();
    return tables;
}

// Installs the table's strings as the application's strings table.
inline void installStrings() {
    std::map<std::string, std::string, std::less<>> table;
    for (const auto& [key, text] : ruleTables()["strings"].items()) {
        table[key] = text.get<std::string>();
    }
    setLocalizedStringsTable(std::move(table));
}

inline std::string L(const std::string& key) {
    return ruleTables()["strings"][key].get<std::string>();
}

template <class T>
std::optional<T> optionalOf(const nlohmann::json& value) {
    if (value.is_null()) {
        return std::nullopt;
    }
    return value.get<T>();
}

}  // namespace storetest
