// Any stored value as a user's quad groups (the entry of the user-defaults file, which any
// older build or a hand edit may have left): reading every group, saving, removing a camera and
// a group never crash, and a group saved is read back as saved.
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "macos/quad/QuadGroupStore.h"
#include "platform/json/Json.h"

namespace {

std::filesystem::path defaultsFile() {
    static const std::filesystem::path file = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zq-quad-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        return std::filesystem::path(pattern) / "defaults.json";
    }();
    return file;
}

void check(bool ok) {
    if (!ok) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::error_code ignored;
    std::filesystem::remove(defaultsFile(), ignored);
    platform::UserDefaults defaults(defaultsFile());
    QuadGroupStore store(defaults, "user", [] {
        return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
    });
    const auto value = platform::parse(text);
    defaults.set(store.key(), value ? *value : platform::Json(std::string(text)));

    const std::vector<std::string> ids = {"cam-1", "cam-2", "ZQC", ""};
    for (const QuadTableModel& group : store.readAll(ids)) {
        (void)group;
    }
    (void)store.readGroup("1700000000");
    (void)QuadGroupStore::tileIndex(std::string(text.substr(0, 16)));
    const std::string id = store.saveGroup("name", {{"cam-1", 1}, {"cam-2", 4}}, std::nullopt);
    const auto saved = store.readGroup(id);
    check(saved.has_value());
    check(saved->at(QuadGroupStore::NameKey) == "name");
    check(QuadGroupStore::tileIndex(saved->at("cam-2")) == 4);
    (void)store.removeCamera(id, "cam-1");
    (void)store.removeCamera("1700000000", "cam-2");
    store.removeGroup(id);
    check(!store.readGroup(id));
    store.ensureEntry();
    return 0;
}
