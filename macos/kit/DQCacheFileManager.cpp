/*
 * Offers file-system helpers for standard folders, listings, reading, writing, deletion and sizes,
 * which report failure as false, an empty optional, an empty list or zero. The listing and lstat
 * helpers are the base: size totals, filtered lists and file models are built on them. A file's
 * kind comes from the text after the last dot of its path, never from its content, and the models
 * ask for kind and size anew on each call.
 */
#include "macos/kit/DQCacheFileManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "macos/support/DLog.h"
#include "platform/foundation/StandardPaths.h"

namespace fs = std::filesystem;

namespace {

// Entries carry their dot and are compared exactly, so ".MP4" matches nothing. ".asf" and ".rm"
// are in the audio list too; fileTypeReadWithFilePath tries video first, so they count as video.
const std::vector<std::string> kVideo = {".avi", ".dat", ".mkv",  ".flv", ".vob", ".mp4",
                                         ".m4v", ".mpg", ".mpeg", ".mpe", ".3pg", ".mov",
                                         ".swf", ".wmv", ".asf",  ".asx", ".rm",  ".rmvb"};
const std::vector<std::string> kAudio = {".wav", ".aif", ".au",   ".mp3",  ".ram", ".wma", ".mmf",
                                         ".amr", ".aac", ".flac", ".midi", ".mp3", ".oog", ".cd",
                                         ".asf", ".rm",  ".real", ".ape",  ".vqf"};
const std::vector<std::string> kImage = {".jpg", ".png", ".jpeg", ".gif", ".bmp"};
const std::vector<std::string> kDocument = {
    ".txt",  ".sh",  ".doc", ".docx", ".xls", ".xlsx", ".pdf", ".hlp", ".wps", ".rtf",
    ".html", ".htm", ".iso", ".rar",  ".zip", ".exe",  ".mdf", ".ppt", ".pptx"};

bool contains(const std::vector<std::string>& list, std::string_view item) {
    for (const auto& entry : list) {
        if (entry == item) {
            return true;
        }
    }
    return false;
}

// lstat does not follow links, so a link whose target is gone still exists here.
bool exists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

// The name must be relative: joining "/a" with "/b" gives "/b", because an absolute right side
// replaces the folder.
std::string joined(const std::string& folder, const std::string& name) {
    return (fs::path(folder) / name).string();
}

}  // namespace

std::string DQCacheFileManager::homeDirectoryPath() {
    return platform::homeDir().string();
}

std::string DQCacheFileManager::documentDirectoryPath() {
    return platform::documentsDir().string();
}

std::string DQCacheFileManager::cacheDirectoryPath() {
    return platform::cachesDir().string();
}

std::string DQCacheFileManager::libraryDirectoryPath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // Only an absolute value is taken; an unset, empty or relative one falls through to the
    // default under the home folder.
    if (data && data[0] == '/') {
        return data;
    }
    return (platform::homeDir() / ".local" / "share").string();
}

std::string DQCacheFileManager::tmpDirectoryPath() {
    std::error_code ec;
    auto dir = fs::temp_directory_path(ec);
    // The lookup fails when the configured temporary folder is not a directory, for example.
    return ec ? std::string("/tmp") : dir.string();
}

bool DQCacheFileManager::isFileExists(const std::string& path) {
    return exists(path);
}

bool DQCacheFileManager::isFileDirectoryWithFilePath(const std::string& path) {
    std::error_code ec;
    // Follows links, unlike exists: a link to a folder counts as a folder.
    return !path.empty() && fs::is_directory(path, ec);
}

// Compares the end of the text only and never looks at the disk: "/home/x/Documents" matches,
// "/home/x/Documents/" does not.
bool DQCacheFileManager::isFileSystemWithFilePath(const std::string& path) {
    static const std::array<std::string_view, 6> endings = {"/tmp",
                                                            "/Library/Preferences",
                                                            "/Library/Caches/Snapshots",
                                                            "/Library/Caches",
                                                            "/Library",
                                                            "/Documents"};
    for (auto ending : endings) {
        if (path.size() >= ending.size() &&
            std::string_view(path).substr(path.size() - ending.size()) == ending) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> DQCacheFileManager::subPathsWithFilePath(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    // Links to folders are listed but not entered, as the option to follow them is not given. A
    // folder that cannot be opened gives an empty list, and an error on the way ends the walk with
    // what was found so far.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Relative to the folder: "/a/b/c.txt" under "/a" becomes "b/c.txt", ready to be joined to
        // it again.
        out.push_back(it->path().lexically_relative(folder).string());
    }
    return out;
}

std::optional<std::vector<std::string>> DQCacheFileManager::subFilesPathsWithFilePath(
    const std::string& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // Tells a folder that cannot be opened (no value) from an empty one (an empty list). An error
    // later in the loop still returns the names already read.
    if (ec) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    return names;
}

std::vector<std::string> DQCacheFileManager::filesWithFilePath(const std::string& folder,
                                                               bool isDirectory) {
    std::vector<std::string> out;
    for (const auto& name :
         subFilesPathsWithFilePath(folder).value_or(std::vector<std::string>{})) {
        // Everything that is not a folder goes to the files side, dangling links included. A
        // folder that could not be opened gives an empty list.
        if (isFileDirectoryWithFilePath(joined(folder, name)) == isDirectory) {
            out.push_back(name);
        }
    }
    return out;
}

std::vector<std::string> DQCacheFileManager::subfileDirectionsWithFilePath(
    const std::string& folder) {
    return filesWithFilePath(folder, true);
}

std::vector<std::string> DQCacheFileManager::subfilesWithFilePath(const std::string& folder) {
    return filesWithFilePath(folder, false);
}

std::optional<std::string> DQCacheFileManager::newFilePathWithPath(const std::string& folder,
                                                                   const std::string& name) {
    const std::string path = joined(folder, name);
    // Whatever already has this path is accepted, a plain file as well as a folder.
    if (exists(path)) {
        DLog("<--exist-->" + path);
        return path;
    }
    std::error_code ec;
    // Creates a folder called name, not a file, along with any parents it lacks.
    fs::create_directories(path, ec);
    if (ec) {
        DLog("create dir error: " + ec.message());
        return std::nullopt;
    }
    return path;
}

std::optional<std::string> DQCacheFileManager::newFilePathDocumentWithName(
    const std::string& name) {
    return newFilePathWithPath(documentDirectoryPath(), name);
}

std::optional<std::string> DQCacheFileManager::newFilePathCacheWithName(const std::string& name) {
    return newFilePathWithPath(cacheDirectoryPath(), name);
}

std::optional<std::string> DQCacheFileManager::readFileWithFilePath(const std::string& path) {
    if (!exists(path)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    // An empty file gives an empty string, which callers can tell from the missing value of a file
    // that could not be opened.
    return data;
}

// Writes everything to a temporary file, flushes it and renames it over the target, so a reader
// sees the old content or the new, not a part. The folder must exist already, as none is created.
bool DQCacheFileManager::writeFileWithFilePath(const std::string& path, std::string_view data) {
    if (path.empty()) {
        return false;
    }
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // A hidden temporary name in the same folder, so the rename stays on one file system.
    std::string tmpl = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkstemp replaces the X characters inside tmpl, so the string must be writable and afterwards
    // holds the real name that the rename and the cleanup use.
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    const char* p = data.data();
    size_t left = data.size();
    // write may take fewer bytes than asked, so the pointer and the rest move on by what it took.
    // Empty data skips the loop and produces an empty file.
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            // An interrupted call is tried again with the same bytes; any other error ends the
            // loop.
            ok = errno == EINTR;
            continue;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // Files of this program are readable by the user only unless the umask says otherwise;
    // mkstemp made it 0600, which is what previews and snapshots want.
    ok = ok && ::fsync(fd) == 0;
    // Closed even after a failure, so the descriptor is not leaked; an error from close itself
    // also prevents the rename.
    ok = (::close(fd) == 0) && ok;
    if (ok) {
        // Replaces an existing target in one step. When an earlier step failed this is not reached
        // and the target keeps its old content.
        ok = ::rename(tmpl.c_str(), path.c_str()) == 0;
    }
    if (!ok) {
        ::unlink(tmpl.c_str());
    }
    return ok;
}

bool DQCacheFileManager::deleteFileWithFilePath(const std::string& path) {
    // Needed for the result: remove_all reports no error for a missing path, which must give false
    // here.
    if (!exists(path)) {
        return false;
    }
    std::error_code ec;
    // Removes a folder with everything below it; for a link, only the link goes and its target
    // stays.
    fs::remove_all(path, ec);
    return !ec;
}

bool DQCacheFileManager::deleteFileWithDirectory(const std::string& path) {
    return deleteFileWithFilePath(path);
}

void DQCacheFileManager::deleSubFileItemWithDirectory(const std::string& folder) {
    // Only the entries directly in the folder that are not folders are removed. Subfolders keep
    // their content, and an entry that cannot be removed is passed over.
    for (const auto& name : subfilesWithFilePath(folder)) {
        std::error_code ec;
        fs::remove(joined(folder, name), ec);
    }
}

std::optional<DQFileAttributes> DQCacheFileManager::fileAttributesWithFilePath(
    const std::string& path) {
    struct stat st {};
    // A link is described itself, with its own size and times, not the file it points to.
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    DQFileAttributes a;
    a.size = static_cast<std::uintmax_t>(st.st_size);
    a.isDirectory = S_ISDIR(st.st_mode);
    a.isRegularFile = S_ISREG(st.st_mode);
    a.isSymbolicLink = S_ISLNK(st.st_mode);
    a.modificationDate = st.st_mtime;
    // The mask drops the file-type bits: mode 0100644 becomes 0644, with the set-id and sticky
    // bits retained.
    a.permissions = static_cast<fs::perms>(st.st_mode & 07777);
    return a;
}

double DQCacheFileManager::fileSizeNumberWithFilePath(const std::string& path) {
    const auto a = fileAttributesWithFilePath(path);
    // 0 stands for a missing file as well as an empty one, so callers cannot tell them apart.
    return a ? static_cast<double>(a->size) : 0.0;
}

std::optional<std::string> DQCacheFileManager::fileSizeStringConversionWithNumber(double n) {
    char buffer[64];
    // The limits are strict: 1536 gives "1.50KB", but 1024 still gives "1024.00B" and 1048576
    // gives "1024.00KB". Zero and negative numbers give no text.
    if (n > 1048576) {
        std::snprintf(buffer, sizeof buffer, "%.2fM", n / 1048576);
    } else if (n > 1024) {
        std::snprintf(buffer, sizeof buffer, "%.2fKB", n / 1024);
    } else if (n > 0) {
        std::snprintf(buffer, sizeof buffer, "%.2fB", n);
    } else {
        return std::nullopt;
    }
    return std::string(buffer);
}

std::optional<std::string> DQCacheFileManager::fileSizeStringWithFilePath(const std::string& path) {
    return fileSizeStringConversionWithNumber(fileSizeNumberWithFilePath(path));
}

double DQCacheFileManager::fileSizeTotalNumberWithDirectory(const std::string& folder) {
    if (!exists(folder)) {
        return 0;
    }
    double total = 0;
    for (const auto& sub : subPathsWithFilePath(folder)) {
        // Subfolders add the size of their own directory entry besides their files; the top
        // folder's own entry is not counted. A path to a plain file has nothing below it and
        // totals 0.
        total += fileSizeNumberWithFilePath(joined(folder, sub));
    }
    return total;
}

std::optional<std::string> DQCacheFileManager::fileSizeTotalStringWithDirectory(
    const std::string& folder) {
    // A total of 0, as for an empty or missing folder, gives no text.
    return fileSizeStringConversionWithNumber(fileSizeTotalNumberWithDirectory(folder));
}

std::optional<std::string> DQCacheFileManager::fileNameWithFilePath(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || !exists(path)) {
        return std::nullopt;
    }
    // A path that ends in a slash gives an empty name.
    return path.substr(slash + 1);
}

std::optional<std::string> DQCacheFileManager::fileTypeWithFilePath(const std::string& path) {
    // Searches the whole path, so a dot in a folder name counts when the last part has none:
    // "/u/x.y/clips" gives ".y/clips". The dot is kept to match the entries of the lists.
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || !exists(path)) {
        return std::nullopt;
    }
    return path.substr(dot);
}

// Unlike fileTypeWithFilePath, looks at the last path part alone and drops the dot: "/x/a.tar.gz"
// gives "gz". An existing item without an extension gives "", a missing one no value.
std::optional<std::string> DQCacheFileManager::fileTypeExtensionWithFilePath(
    const std::string& path) {
    if (!exists(path)) {
        return std::nullopt;
    }
    std::string_view name(path);
    // Trailing slashes would leave an empty last part; the size check stops at one character, so
    // "/" itself survives.
    while (name.size() > 1 && name.back() == '/') {
        name.remove_suffix(1);
    }
    if (auto slash = name.rfind('/'); slash != std::string_view::npos) {
        name = name.substr(slash + 1);
    }
    const auto dot = name.rfind('.');
    // A name that only starts with a dot (".temp") has no extension.
    if (dot == std::string_view::npos || dot == 0) {
        return std::string();
    }
    return std::string(name.substr(dot + 1));
}

// The result is 1 video, 2 audio, 3 image, 4 document, and 0 for an unknown ending, a path without
// a dot or a missing item.
int DQCacheFileManager::fileTypeReadWithFilePath(const std::string& path) {
    const auto type = fileTypeWithFilePath(path);
    if (!type) {
        return 0;
    }
    if (contains(kVideo, *type)) {
        return 1;
    }
    if (contains(kAudio, *type)) {
        return 2;
    }
    if (contains(kImage, *type)) {
        return 3;
    }
    if (contains(kDocument, *type)) {
        return 4;
    }
    return 0;
}

const std::vector<std::string>& DQCacheFileManager::fileTypeArray() {
    // Joined once, on the first call, and returned by reference from then on. Endings found in
    // several lists stay in it more than once.
    static const std::vector<std::string> all = [] {
        std::vector<std::string> list;
        for (const auto* part : {&kVideo, &kAudio, &kImage, &kDocument}) {
            list.insert(list.end(), part->begin(), part->end());
        }
        return list;
    }();
    return all;
}

bool DQCacheFileManager::isFilterFileTypeWithFileType(std::string_view type) {
    // The type must include its dot: ".mp4" is found, "mp4" is not.
    return contains(fileTypeArray(), type);
}

std::vector<DQCacheFileModel> DQCacheFileManager::fileModelsWithFilePath(
    const std::string& folder) {
    std::vector<DQCacheFileModel> out;
    for (const auto& name :
         subFilesPathsWithFilePath(folder).value_or(std::vector<std::string>{})) {
        DQCacheFileModel model;
        model.fileName = name;
        model.filePath = joined(folder, name);
        // For "/u/x.y/clips" the type is ".y/clips" and the kind 0, yet the item is listed because
        // "clips" has no dot; "notes.xyz" beside it is left out.
        const int kind = fileTypeReadWithFilePath(model.filePath);
        // An item of unknown kind is listed only when its own name has no extension: the
        // account's folder is named by an e-mail address, so the whole path often has dots.
        if (kind != 0 || name.find('.') == std::string::npos) {
            out.push_back(std::move(model));
        }
    }
    return out;
}

std::string DQCacheFileModel::fileSize() const {
    // Kind 0 is treated as a folder and its content summed, while a known kind takes the item's
    // own size. When the size is 0 there is no text and the result is "".
    const auto text = fileType() == 0
                          ? DQCacheFileManager::fileSizeTotalStringWithDirectory(filePath)
                          : DQCacheFileManager::fileSizeStringWithFilePath(filePath);
    return text.value_or("");
}

int DQCacheFileModel::fileType() const {
    // Worked out from the path at each call, so it turns to 0 once the item is gone from the disk.
    return DQCacheFileManager::fileTypeReadWithFilePath(filePath);
}
