/*
 * Keeps settings as one JSON object in memory and mirrors it to a file. A change goes into values_
 * and pending_ first; persistLocked then merges what others wrote, checks the size, and replaces
 * the file through a temporary one. pending_ is emptied only once that succeeded, so a failed
 * write can be repeated by the next set, by synchronize or by the destructor. stamp_ identifies
 * the file as last seen and reveals foreign writes. Methods ending in Locked expect mutex_ to be
 * held; it is not recursive, so they must not call the public methods that lock it.
 */
#include "platform/foundation/UserDefaults.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include "platform/foundation/StandardPaths.h"

namespace platform {
namespace {

using Json = UserDefaults::Json;

std::string dumpFile(const Json& value) {
    // Invalid UTF-8 in a stored text must not make the whole file unwritable.
    return value.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

std::mutex& standardMutex() {
    static std::mutex mutex;
    return mutex;
}

// Every standard store ever handed out; kept so old references stay valid.
std::vector<std::shared_ptr<UserDefaults>>& standardStores() {
    // Never freed, so the stores listed here are not destroyed at exit and references stay usable
    // during static destruction. Their destructors therefore do not run to write pending changes.
    static auto* stores = new std::vector<std::shared_ptr<UserDefaults>>;
    return *stores;
}

std::shared_ptr<UserDefaults>& currentStandard() {
    static auto* current = new std::shared_ptr<UserDefaults>;
    return *current;
}

std::string utcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
    return text;
}

// Flushes the folder's entries; a rename is a change to the folder, which syncing the file alone
// need not make durable.
bool fsyncDirectory(const std::filesystem::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

std::filesystem::path UserDefaults::standardFile() {
    // The name is the last part of the path the program was started with, so starting it under
    // another name selects another folder.
    return configDir(program_invocation_short_name) / "defaults.json";
}

UserDefaults& UserDefaults::standard() {
    // Held across creation as well, so two threads arriving first cannot build two stores on the
    // same file.
    std::lock_guard lock(standardMutex());
    auto& current = currentStandard();
    if (!current) {
        current = std::make_shared<UserDefaults>(standardFile());
        standardStores().push_back(current);
    }
    return *current;
}

void UserDefaults::setStandard(std::shared_ptr<UserDefaults> defaults) {
    std::lock_guard lock(standardMutex());
    if (defaults) {
        // Must come before the move below, which leaves the parameter empty. With nullptr nothing
        // is listed, and the next standard() call makes a new store on standardFile().
        standardStores().push_back(defaults);
    }
    currentStandard() = std::move(defaults);
}

JsonBounds UserDefaults::bounds() noexcept {
    return ownFileBounds(kMaxFileBytes);
}

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {
    std::lock_guard lock(mutex_);
    loadLocked();
}

UserDefaults::~UserDefaults() {
    std::lock_guard lock(mutex_);
    // A last attempt for changes whose earlier write failed; nobody is left to receive the result.
    if (!pending_.empty()) {
        persistLocked();
    }
}

UserDefaults::FileStamp UserDefaults::stampOfFile() const {
    FileStamp stamp;
    struct stat st {};
    if (::stat(file_.c_str(), &st) == 0) {
        stamp.exists = true;
        // A file renamed into place has another inode than the one it replaces, so the replacement
        // shows even when size and time agree.
        stamp.device = st.st_dev;
        stamp.inode = st.st_ino;
        stamp.size = static_cast<std::uintmax_t>(st.st_size);
        stamp.mtimeNs =
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return stamp;
}

bool UserDefaults::loadLocked() {
    // Taken before the content is read: if someone writes in between, the stamp is the older one
    // and the next comparison triggers a reload instead of missing the write.
    stamp_ = stampOfFile();
    values_ = Json::object();
    if (!stamp_.exists) {
        return false;
    }
    std::string why;
    if (stamp_.size > kMaxFileBytes) {
        // Not even read: a file this large was not written by this store.
        why = describe(ParseFailure::TooLarge, bounds());
    } else {
        std::ifstream in(file_, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "UserDefaults: cannot read %s\n", file_.c_str());
            return false;
        }
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string text = buffer.str();
        // Also true for a file of zero bytes. Such a file is left in place and not treated as
        // damaged. The lambda takes unsigned char because isspace is undefined for negative
        // values.
        if (std::all_of(text.begin(), text.end(),
                        [](unsigned char c) { return std::isspace(c); })) {
            return false;  // an empty file holds nothing to keep
        }
        ParseFailure failure = ParseFailure::None;
        auto parsed = parse(text, &failure, bounds());
        // Valid JSON of another kind, such as [1], falls through and is set aside like broken
        // text, since keys need an object.
        if (parsed && parsed->is_object()) {
            values_ = std::move(*parsed);
            return true;
        }
        why = parsed ? "it does not hold a JSON object" : describe(failure, bounds());
    }
    // Keep the damaged file for whoever wants to recover it; never overwrite it.
    std::filesystem::path aside = file_.string() + ".corrupt-" + utcStamp();
    // rename would silently replace an existing target, so a free name is looked for: first the
    // plain time stamp, then the same with -1, -2 and so on. The limit keeps the loop finite.
    for (int n = 1; std::filesystem::exists(aside) && n < 1000; ++n) {
        aside = file_.string() + ".corrupt-" + utcStamp() + "-" + std::to_string(n);
    }
    if (::rename(file_.c_str(), aside.c_str()) == 0) {
        std::fprintf(stderr, "UserDefaults: %s cannot be read: %s; moved it to %s\n", file_.c_str(),
                     why.c_str(), aside.c_str());
    } else {
        std::fprintf(stderr, "UserDefaults: %s cannot be read: %s; it cannot be moved either\n",
                     file_.c_str(), why.c_str());
    }
    // Once the file is moved, the stamp says that none exists. With the old stamp the next write
    // would take the missing file for a foreign change.
    stamp_ = stampOfFile();
    return false;
}

void UserDefaults::reloadLocked() {
    // loadLocked empties values_ before it reads, so the copy has to be made first.
    Json mine = values_;
    if (!loadLocked()) {
        // Gone or damaged on disk: what this store holds is the best copy left.
        values_ = std::move(mine);
    }
    // Done last so that unsaved changes win over the file. If the file says a=1, b=2 and pending_
    // holds a=5 and a removal of b, the result is a=5 alone.
    applyPendingLocked();
}

void UserDefaults::applyPendingLocked() {
    for (const auto& [key, value] : pending_) {
        if (value) {
            values_[key] = *value;
        } else {
            values_.erase(key);
        }
    }
}

// Writes the whole object, not just the pending keys. Failed and TooLarge leave pending_ as it is:
// after Failed the change waits for another try, after TooLarge set takes its own change back.
UserDefaults::Persisted UserDefaults::persistLocked() {
    if (stampOfFile() != stamp_) {
        // Someone else wrote the file: start from their content, keep our changes.
        reloadLocked();
    }
    const std::string text = dumpFile(values_);
    // What is written must read back: a file past its own bounds would be moved aside at the
    // next start, every setting with it.
    if (const ParseFailure failure = checkShape(text, bounds()); failure != ParseFailure::None) {
        std::fprintf(stderr, "UserDefaults: not writing %s: %s\n", file_.c_str(),
                     describe(failure, bounds()).c_str());
        return Persisted::TooLarge;
    }
    const std::filesystem::path dir = file_.parent_path().empty() ? "." : file_.parent_path();
    std::error_code ec;
    // Errors here are not reported on their own; without a usable folder, creating the temporary
    // file fails and that is logged. Only a folder that was missing gets owner-only permissions,
    // an existing one keeps its own.
    if (!std::filesystem::exists(dir, ec)) {
        std::filesystem::create_directories(dir, ec);
        if (!ec) {
            std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
        }
    }
    // Next to the target, so that the rename stays within one file system and replaces the file in
    // a single step.
    std::string temp = file_.string() + ".tmp-XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "UserDefaults: cannot write %s (errno %d)\n", file_.c_str(), errno);
        return Persisted::Failed;
    }
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A signal before any byte was written is no failure. A short write advances done and the
        // loop sends the rest; a result of 0 ends it as an error.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        if (ok) {
            done += static_cast<size_t>(n);
        }
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on
    // incomplete content.
    ok = ok && ::fsync(fd) == 0;
    // close stands on the left so that it runs even when an earlier step failed; otherwise the
    // descriptor would leak.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), file_.c_str()) == 0;
    if (!ok) {
        std::fprintf(stderr, "UserDefaults: cannot write %s (errno %d)\n", file_.c_str(), errno);
        ::unlink(temp.c_str());
        return Persisted::Failed;
    }
    fsyncDirectory(dir);
    // Records this store's own write, which would otherwise look like a foreign one at the next
    // comparison.
    stamp_ = stampOfFile();
    pending_.clear();
    return Persisted::Written;
}

// The pointer leads into values_ or registered_ and holds only while mutex_ is held and neither is
// changed; object copies the value before unlocking.
const Json* UserDefaults::lookupLocked(std::string_view key) const {
    auto it = values_.find(key);
    if (it != values_.end()) {
        return &*it;
    }
    it = registered_.find(key);
    if (it != registered_.end()) {
        return &*it;
    }
    return nullptr;
}

void UserDefaults::registerDefaults(const Json& defaults) {
    if (!defaults.is_object()) {
        return;
    }
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : defaults.items()) {
        registered_[key] = value;
    }
}

std::optional<Json> UserDefaults::object(std::string_view key) const {
    std::lock_guard lock(mutex_);
    if (const Json* value = lookupLocked(key)) {
        return *value;
    }
    return std::nullopt;
}

template <class T>
T UserDefaults::typedValue(std::string_view key) const {
    T out{};
    // object takes and releases the lock itself, so the conversion works on a private copy. A
    // failed conversion discards whatever assign left in out.
    if (auto value = object(key)) {
        if (!platform::assign(*value, out)) {
            out = T{};
        }
    }
    return out;
}

std::string UserDefaults::stringForKey(std::string_view key) const {
    return typedValue<std::string>(key);
}

bool UserDefaults::boolForKey(std::string_view key) const {
    return typedValue<bool>(key);
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const {
    return typedValue<std::int64_t>(key);
}

double UserDefaults::doubleForKey(std::string_view key) const {
    return typedValue<double>(key);
}

std::vector<std::string> UserDefaults::stringArrayForKey(std::string_view key) const {
    std::vector<std::string> out;
    auto value = object(key);
    if (value && value->is_array()) {
        for (const auto& element : *value) {
            if (element.is_string()) {
                out.push_back(element.get<std::string>());
            }
        }
    }
    return out;
}

void UserDefaults::set(std::string_view key, Json value) {
    std::lock_guard lock(mutex_);
    const std::string name(key);
    // What the key held, to go back to when the change makes the file too large.
    std::optional<Json> before;
    if (auto it = values_.find(name); it != values_.end()) {
        before = *it;
    }
    // The outer optional tells whether a change was pending at all, the inner one whether it was a
    // value or a removal. Both are needed to restore pending_ exactly.
    std::optional<std::optional<Json>> pendingBefore;
    if (auto it = pending_.find(name); it != pending_.end()) {
        pendingBefore = it->second;
    }
    std::optional<Json> change;
    if (value.is_null()) {
        values_.erase(name);
    } else {
        values_[name] = value;
        // Stays empty for a null value, which is how pending_ marks a removal.
        change = std::move(value);
    }
    pending_.insert_or_assign(name, std::move(change));
    // Failed returns here too: the new value stays visible in memory and pending for a later
    // write. Only a refused size is undone below.
    if (persistLocked() != Persisted::TooLarge) {
        return;
    }
    std::fprintf(stderr, "UserDefaults: the value of %s is not kept\n", name.c_str());
    if (before) {
        values_[name] = std::move(*before);
    } else {
        values_.erase(name);
    }
    if (pendingBefore) {
        pending_.insert_or_assign(name, std::move(*pendingBefore));
    } else {
        pending_.erase(name);
    }
}

// A JSON null means removal in set. A value registered for the key becomes visible again
// afterwards.
void UserDefaults::removeObject(std::string_view key) {
    set(key, nullptr);
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    // persistLocked merges foreign changes itself, so the reload below is needed only when there
    // is nothing to write.
    if (!pending_.empty()) {
        return persistLocked() == Persisted::Written;
    }
    if (stampOfFile() != stamp_) {
        reloadLocked();
    }
    return true;
}

}  // namespace platform
