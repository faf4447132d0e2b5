#pragma once
// The quad groups of one user, kept in the user-defaults store under "quadScreenLocalKey"
// followed by the user name: a dictionary from group id (creation second, decimal) to a group
// dictionary of texts, where the one key of three characters ("ZQC") holds the group name and
// every other key is a device id mapped to its tile index "1" to "4".
//
// Every change reads the whole entry, changes a copy and writes it back; the user-defaults
// store writes its file atomically, so a reader never sees half a list. Groups are never
// dropped on a new build of the program. Main thread only.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "macos/quad/QuadTableModel.h"
#include "platform/foundation/UserDefaults.h"

class QuadGroupStore {
  public:
    using Group = std::map<std::string, std::string>;  // key -> text, as stored
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    static constexpr const char* KeyPrefix = "quadScreenLocalKey";
    static constexpr const char* NameKey = "ZQC";
    // Notification posted after a change; object: the group id or GroupDeleted.
    static constexpr const char* UpdateNotification = "shouldUpdateQuadTable";
    static constexpr const char* GroupDeleted = "kquadDeletedNotificationName";

    // The store of `username` in `defaults`. `clock` gives the time of new group ids.
    QuadGroupStore(platform::UserDefaults& defaults, std::string username, Clock clock = {});
    // The signed-in user's store in the program's user defaults; none while nobody is signed in.
    static std::optional<QuadGroupStore> current();

    static std::string keyForUser(const std::string& username);
    // A key of exactly three characters is the name entry; any other is a device id.
    static bool isNameKey(const std::string& key) { return key.size() == 3; }
    // The leading decimal digits of a stored tile index; 0 when there are none.
    static std::int64_t tileIndex(const std::string& value);

    const std::string& key() const { return key_; }

    // Every group, sorted by id as text. Only cameras listed in `deviceIds` appear in a
    // record's camera list; the others stay stored.
    std::vector<QuadTableModel> readAll(const std::vector<std::string>& deviceIds) const;
    // The group dictionary of one id, or none.
    std::optional<Group> readGroup(const std::string& groupId) const;
    // Stores a group of `name` and `cameras` (device id -> tile index) under `groupId`, or under
    // a new id when none is given: the current second, raised until it is free. Returns the id.
    std::string saveGroup(const std::string& name,
                          const std::vector<std::pair<std::string, std::int64_t>>& cameras,
                          const std::optional<std::string>& groupId);
    // Removes one camera; the whole group when it was its only entry besides the name.
    // Returns the notification object posted (the group id or GroupDeleted); none when the
    // group is not stored.
    std::optional<std::string> removeCamera(const std::string& groupId,
                                            const std::string& deviceId);
    void removeGroup(const std::string& groupId);
    // Stores an empty dictionary when no value exists under the key.
    void ensureEntry();

  private:
    platform::Json readEntry() const;
    void writeEntry(const platform::Json& entry, bool sync);

    platform::UserDefaults& defaults_;
    std::string key_;
    Clock clock_;
};
