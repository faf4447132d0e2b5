#pragma once

// A persistent key-value store of JSON values: the program's settings and the
// small state it keeps between runs.
//
// Reads see, in order: values set on this store, then values registered with
// registerDefaults (which are never written to disk). Every change is written
// through at once to a JSON file: a temporary file in the same folder, flushed
// to disk, then renamed over the old one, so a reader or a crash never sees a
// half-written file. synchronize() retries a failed write and takes in what
// other instances or processes wrote to the same file since; keys this store
// changed itself keep its own values. The file is read with bounds of its own
// (bounds(): up to 16 MiB, any width), not a server reply's, and nothing is
// written that those bounds would refuse: a change that would make the file
// larger is refused (logged, the key keeps its value). A file that cannot be
// read (too large, not JSON, not a JSON object, ...) is moved aside (renamed
// "<file>.corrupt-<time>", the log says why) rather than overwritten: a store
// opening it starts empty, and a store already open keeps its values.
//
// All methods are thread-safe.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/Json.h"

namespace platform {

class UserDefaults {
  public:
    using Json = platform::Json;

    // The store of this program: "defaults.json" in configDir(<program name>)
    // ($XDG_CONFIG_HOME/<program>/), made on first use.
    static UserDefaults& standard();
    // Replaces the standard store (tests, or a program that names its own file);
    // nullptr goes back to the default one. Earlier instances stay alive, so
    // references handed out before remain valid.
    static void setStandard(std::shared_ptr<UserDefaults> defaults);
    // The file the default standard store uses.
    static std::filesystem::path standardFile();

    // What the file may hold: generous (what the program itself can write), and also the
    // bounds of JSON texts the program keeps under a key.
    static JsonBounds bounds() noexcept;

    explicit UserDefaults(std::filesystem::path file);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::filesystem::path& file() const { return file_; }

    // Merges the members of `defaults` (a JSON object; anything else is
    // ignored) into the registration values. They apply while no value is set.
    void registerDefaults(const Json& defaults);

    // The value for `key`, or none.
    std::optional<Json> object(std::string_view key) const;

    // Typed reads, converting other kinds by the same rule as every JSON record
    // (platform/json): a number or Boolean gives its text ("1"/"0" for
    // Booleans), a text that is wholly a number gives the number, "true"/"yes"/
    // "1" and "false"/"no"/"0" give Booleans, a non-zero number is true.
    // Absent or unconvertible values give "", false, 0.
    std::string stringForKey(std::string_view key) const;
    bool boolForKey(std::string_view key) const;
    std::int64_t integerForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    // The texts of an array value (non-text elements skipped); empty otherwise.
    std::vector<std::string> stringArrayForKey(std::string_view key) const;

    // Stores `value` under `key` and writes the file. A null value removes the key. A value
    // that would make the file past bounds() is refused: the key keeps what it held.
    void set(std::string_view key, Json value);
    void removeObject(std::string_view key);

    // Writes what is still pending and takes in what others wrote to the file.
    // Returns false when the file could not be written.
    bool synchronize();

  private:
    struct FileStamp {
        std::uintmax_t device = 0, inode = 0, size = 0;
        std::int64_t mtimeNs = 0;
        bool exists = false;
        bool operator==(const FileStamp&) const = default;
    };

    template <class T>
    T typedValue(std::string_view key) const;
    const Json* lookupLocked(std::string_view key) const;
    FileStamp stampOfFile() const;
    // Reads the file; false (and an empty store) when it holds no JSON object.
    bool loadLocked();
    // Takes in what others wrote, keeping this store's pending changes.
    void reloadLocked();
    void applyPendingLocked();
    enum class Persisted { Written, Failed, TooLarge };
    Persisted persistLocked();

    const std::filesystem::path file_;
    mutable std::mutex mutex_;
    Json values_ = Json::object();
    Json registered_ = Json::object();
    // Changes not yet on disk: key -> new value, or none for a removal.
    std::map<std::string, std::optional<Json>, std::less<>> pending_;
    FileStamp stamp_;  // the file as this store last read or wrote it
};

}  // namespace platform
