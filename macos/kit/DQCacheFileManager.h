#pragma once
// Class operations over the file system for the per-user folders and the preview cache:
// standard folders, existence, folder creation, listings, file kinds by extension, sizes as
// text, reading, writing (atomically) and deleting. Paths are texts. Failures are silent
// towards the caller: they answer none, false, 0 or an empty list.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "macos/kit/DQCacheFileModel.h"

// What the file system records about one item.
struct DQFileAttributes {
    std::uintmax_t size = 0;  // the size attribute in bytes (of the item itself, not its content)
    bool isDirectory = false;
    bool isRegularFile = false;
    bool isSymbolicLink = false;
    std::time_t modificationDate = 0;
    std::filesystem::perms permissions = std::filesystem::perms::none;
};

class DQCacheFileManager {
  public:
    DQCacheFileManager() = delete;

    static std::string homeDirectoryPath();
    static std::string documentDirectoryPath();
    static std::string cacheDirectoryPath();
    // The per-user data folder ($XDG_DATA_HOME, else ~/.local/share): Library's counterpart.
    static std::string libraryDirectoryPath();
    static std::string tmpDirectoryPath();

    static bool isFileExists(const std::string& path);
    static bool isFileDirectoryWithFilePath(const std::string& path);
    static bool isFileSystemWithFilePath(const std::string& path);

    // Relative paths of every item below the folder, at every depth (links are not followed).
    static std::vector<std::string> subPathsWithFilePath(const std::string& folder);
    // Names of the direct entries, or none when the folder cannot be read.
    static std::optional<std::vector<std::string>> subFilesPathsWithFilePath(
        const std::string& folder);
    static std::vector<std::string> filesWithFilePath(const std::string& folder, bool isDirectory);
    static std::vector<std::string> subfileDirectionsWithFilePath(const std::string& folder);
    static std::vector<std::string> subfilesWithFilePath(const std::string& folder);

    // folder/name after making sure a folder exists there (with every missing folder above it);
    // none when it cannot be made.
    static std::optional<std::string> newFilePathWithPath(const std::string& folder,
                                                          const std::string& name);
    static std::optional<std::string> newFilePathDocumentWithName(const std::string& name);
    static std::optional<std::string> newFilePathCacheWithName(const std::string& name);

    static std::optional<std::string> readFileWithFilePath(const std::string& path);
    // Writes the bytes to a temporary file beside the path and renames it over the path, so a
    // reader sees the old bytes or the new ones, never part of them. The folder must exist.
    static bool writeFileWithFilePath(const std::string& path, std::string_view data);
    static bool deleteFileWithFilePath(const std::string& path);
    static bool deleteFileWithDirectory(const std::string& path);
    // Removes the direct entries that are not folders; the folder and its sub-folders stay.
    static void deleSubFileItemWithDirectory(const std::string& folder);

    static std::optional<DQFileAttributes> fileAttributesWithFilePath(const std::string& path);
    static double fileSizeNumberWithFilePath(const std::string& path);
    // "%.2fM", "%.2fKB", "%.2fB" by strict limits; none for 0 or less.
    static std::optional<std::string> fileSizeStringConversionWithNumber(double bytes);
    static std::optional<std::string> fileSizeStringWithFilePath(const std::string& path);
    static double fileSizeTotalNumberWithDirectory(const std::string& folder);
    static std::optional<std::string> fileSizeTotalStringWithDirectory(const std::string& folder);

    static std::optional<std::string> fileNameWithFilePath(const std::string& path);
    // From the last "." of the whole path on, the dot included.
    static std::optional<std::string> fileTypeWithFilePath(const std::string& path);
    // The extension of the path's last component, without the dot.
    static std::optional<std::string> fileTypeExtensionWithFilePath(const std::string& path);
    // 1 video, 2 audio, 3 image, 4 document, 0 anything else or nothing there.
    static int fileTypeReadWithFilePath(const std::string& path);
    static const std::vector<std::string>& fileTypeArray();
    static bool isFilterFileTypeWithFileType(std::string_view type);

    static std::vector<DQCacheFileModel> fileModelsWithFilePath(const std::string& folder);
};
