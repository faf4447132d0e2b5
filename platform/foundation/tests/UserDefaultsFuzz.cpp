// Any bytes as the user-defaults file: the store reads it (or moves it aside when it holds no
// JSON object), answers every typed read, takes a change and writes a file that a second store
// reads back with the same values.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/UserDefaults.h"

namespace {

const std::filesystem::path& folder() {
    static const std::filesystem::path dir = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zq-defaults-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        return std::filesystem::path(pattern);
    }();
    return dir;
}

void check(bool ok) {
    if (!ok) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder(), ignored)) {
        std::filesystem::remove(entry.path(), ignored);
    }
    const std::filesystem::path file = folder() / "defaults.json";
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string key = "key";
    {
        platform::UserDefaults defaults(file);
        for (const char* name : {"", "key", "AppleLanguages", "a", "0"}) {
            (void)defaults.object(name);
            (void)defaults.stringForKey(name);
            (void)defaults.boolForKey(name);
            (void)defaults.integerForKey(name);
            (void)defaults.doubleForKey(name);
            (void)defaults.stringArrayForKey(name);
        }
        defaults.set("written", platform::Json("value"));
        defaults.removeObject("key");
        check(defaults.synchronize());
    }
    platform::UserDefaults again(file);
    check(again.stringForKey("written") == "value");
    check(!again.object("key"));
    return 0;
}
