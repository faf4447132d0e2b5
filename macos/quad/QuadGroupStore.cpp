/*
 * Turns the stored entry of one user into group records and applies saves and removals to it.
 * Reading is tolerant: a missing or malformed entry counts as no groups, and members that are
 * neither text nor number are skipped. saveGroup and removeCamera write and synchronize first and
 * post the update notification last, so a listener that reads the store again finds the new state.
 * removeGroup writes without posting, and ensureEntry writes without synchronizing.
 */
#include "macos/quad/QuadGroupStore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "macos/session/Login.h"
#include "platform/foundation/NotificationCenter.h"

using platform::Json;

namespace {

// A stored value as text: texts as they are, numbers by their decimal text.
std::optional<std::string> textOf(const Json& value) {
    if (value.is_string())
        return value.get<std::string>();
    // A stored number 2 becomes "2", so tileIndex reads it just like the text "2".
    if (value.is_number())
        return platform::dump(value);
    return std::nullopt;
}

// The format rounds to the nearest second: 1700000000.6 gives "1700000001".
std::string idForTime(std::chrono::system_clock::time_point t) {
    const double seconds = std::chrono::duration<double>(t.time_since_epoch()).count();
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", seconds);
    return text;
}

// The next id after `id` (decimal digits): one second later.
std::string nextId(const std::string& id) {
    // Adds one with carry on the text itself, so length is no limit: "1699" becomes "1700".
    std::string next = id;
    for (auto it = next.rbegin(); it != next.rend(); ++it) {
        if (*it < '9') {
            ++*it;
            return next;
        }
        *it = '0';
    }
    // Reached only when every digit was 9 and is now 0: "999" has become "000" and returns as
    // "1000".
    return "1" + next;
}

void postUpdate(const std::string& object) {
    platform::NotificationCenter::defaultCenter().post(QuadGroupStore::UpdateNotification, object);
}

}  // namespace

// `defaults` is kept by reference and must outlive the store. The key is fixed here, so a store
// stays with its user.
QuadGroupStore::QuadGroupStore(platform::UserDefaults& defaults, std::string username, Clock clock)
    : defaults_(defaults), key_(keyForUser(username)), clock_(std::move(clock)) {
    if (!clock_)
        clock_ = [] { return std::chrono::system_clock::now(); };
}

// The user name is read once per call; after a change of user, a new store has to be fetched.
std::optional<QuadGroupStore> QuadGroupStore::current() {
    const auto user = Login::curUsername();
    if (!user || user->empty())
        return std::nullopt;
    return QuadGroupStore(platform::UserDefaults::standard(), *user);
}

std::string QuadGroupStore::keyForUser(const std::string& username) {
    return KeyPrefix + username;
}

std::int64_t QuadGroupStore::tileIndex(const std::string& value) {
    std::int64_t index = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            break;
        // Passing this test guarantees that index * 10 + 9 still fits, whatever the next digit is.
        if (index > (INT64_MAX - 9) / 10)
            break;  // keep the digits that fit
        index = index * 10 + (c - '0');
    }
    return index;
}

Json QuadGroupStore::readEntry() const {
    // A value of another type reads as an empty dictionary too, so the next saveGroup replaces it.
    auto value = defaults_.object(key_);
    if (!value || !value->is_object())
        return Json::object();
    return *value;
}

void QuadGroupStore::writeEntry(const Json& entry, bool sync) {
    defaults_.set(key_, entry);
    if (sync)
        defaults_.synchronize();
}

std::vector<QuadTableModel> QuadGroupStore::readAll(
    const std::vector<std::string>& deviceIds) const {
    const std::set<std::string, std::less<>> known(deviceIds.begin(), deviceIds.end());
    std::vector<QuadTableModel> groups;
    const Json entry = readEntry();
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        QuadTableModel model;
        model.timeStamp = it.key();
        if (it.value().is_object()) {
            for (auto member = it.value().begin(); member != it.value().end(); ++member) {
                const auto text = textOf(member.value());
                if (!text)
                    continue;
                // The name test comes first: a three-character key is never taken for a camera,
                // even if it is listed in `deviceIds`.
                if (isNameKey(member.key())) {
                    model.groupName = *text;
                } else if (known.count(member.key())) {
                    model.cameraList.push_back({tileIndex(*text), member.key()});
                }
            }
        }
        // A group whose value is not a dictionary is still listed, with its id but no name and no
        // cameras.
        groups.push_back(std::move(model));
    }
    // Text order equals creation order while the ids have the same number of digits; "999" would
    // sort after "1000".
    std::sort(groups.begin(), groups.end(), [](const QuadTableModel& a, const QuadTableModel& b) {
        return a.timeStamp < b.timeStamp;
    });
    return groups;
}

// Unlike readAll, this returns every camera of the group, including those the caller's device list
// lacks.
std::optional<QuadGroupStore::Group> QuadGroupStore::readGroup(const std::string& groupId) const {
    const Json entry = readEntry();
    const auto it = entry.find(groupId);
    if (it == entry.end() || !it->is_object())
        return std::nullopt;
    Group group;
    for (auto member = it->begin(); member != it->end(); ++member) {
        if (auto text = textOf(member.value()))
            group[member.key()] = *text;
    }
    return group;
}

std::string QuadGroupStore::saveGroup(
    const std::string& name, const std::vector<std::pair<std::string, std::int64_t>>& cameras,
    const std::optional<std::string>& groupId) {
    Json entry = readEntry();
    // The group is built from nothing, not merged: under an existing id, a camera absent from
    // `cameras` is gone afterwards. A device id given twice keeps its last index.
    Json group = Json::object();
    for (const auto& [deviceId, index] : cameras)
        group[deviceId] = std::to_string(index);
    group[NameKey] = name;

    std::string id;
    if (groupId && !groupId->empty()) {
        id = *groupId;
    } else {
        // Two groups made within one second must not share an id: the later one would
        // silently replace the earlier.
        id = idForTime(clock_());
        // With "1700000000" and "1700000001" taken, the new group gets "1700000002".
        while (entry.contains(id))
            id = nextId(id);
    }
    entry[id] = std::move(group);
    writeEntry(entry, true);
    postUpdate(id);
    return id;
}

std::optional<std::string> QuadGroupStore::removeCamera(const std::string& groupId,
                                                        const std::string& deviceId) {
    Json entry = readEntry();
    const auto it = entry.find(groupId);
    if (it == entry.end() || !it->is_object())
        return std::nullopt;
    std::string posted;
    if (it->size() == 2) {
        // Its name and one camera: the group goes with its last camera.
        entry.erase(groupId);
        posted = GroupDeleted;
    } else {
        // The name entry must survive, since the size test above counts on it. The write and the
        // notification follow even when nothing was erased.
        if (!isNameKey(deviceId))
            it->erase(deviceId);
        posted = groupId;
    }
    writeEntry(entry, true);
    postUpdate(posted);
    return posted;
}

void QuadGroupStore::removeGroup(const std::string& groupId) {
    Json entry = readEntry();
    if (!entry.contains(groupId))
        return;
    entry.erase(groupId);
    writeEntry(entry, true);
}

// Tests for presence only, so an existing value of whatever type is left alone.
void QuadGroupStore::ensureEntry() {
    if (!defaults_.object(key_))
        writeEntry(Json::object(), false);
}
