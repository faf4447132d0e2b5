// Makes ../countrycode.json: every territory of ISO 3166-1 (Debian's iso-codes) that has an
// international calling code, with that code as libphonenumber knows it (Debian's
// libphonenumber, whose tables follow the ITU-T E.164 assignments), sorted by English name.
//
//   ./make-countrycode.sh     (needs the packages iso-codes and libphonenumber-dev)
#include <phonenumbers/phonenumberutil.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

int main(int argc, char** argv) {
    const char* source = argc > 1 ? argv[1] : "/usr/share/iso-codes/json/iso_3166-1.json";
    std::ifstream in(source);
    if (!in) {
        std::cerr << "cannot read " << source << "\n";
        return 1;
    }
    const auto iso = nlohmann::json::parse(in);
    const auto* util = i18n::phonenumbers::PhoneNumberUtil::GetInstance();
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    std::vector<nlohmann::ordered_json> entries;
    for (const auto& territory : iso.at("3166-1")) {
        const std::string region = territory.at("alpha_2");
        const int code = util->GetCountryCodeForRegion(region);
        if (code == 0) {
            continue;  // no calling code of its own (Antarctica, Bouvet Island, ...)
        }
        // The short form people use where iso-codes has one ("Taiwan", "Bolivia").
        const std::string name =
            territory.value("common_name", territory.at("name").get<std::string>());
        nlohmann::ordered_json entry;
        entry["code"] = code;
        entry["en"] = name;
        entry["locale"] = region;
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a["en"].template get<std::string>() < b["en"].template get<std::string>();
    });
    for (auto& e : entries) {
        list.push_back(std::move(e));
    }
    nlohmann::ordered_json out;
    out["countrycodes"] = std::move(list);
    std::cout << out.dump(1) << "\n";
    return 0;
}
