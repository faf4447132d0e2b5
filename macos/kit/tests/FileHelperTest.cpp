// The file helper on real files in a temporary home.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "KitTestEnv.h"
#include "macos/kit/DQCacheFileManager.h"

namespace fs = std::filesystem;

namespace {

// The helper's static functions take paths and work directly on the disk, so these tests build
// small trees below the temporary home and compare what the helper reports or changes. One method
// creates a file together with its folders; the other just names a path, which also serves for
// things that must not exist. Folder listings have no fixed order, so most are compared as sets.
class FileHelperTest : public TempHomeTest {
  protected:
    // The stream is a temporary that closes at the end of its statement, so the bytes are in the
    // file before the path is returned. Empty text still creates the file.
    fs::path make(const std::string& relative, const std::string& text = "") {
        const fs::path path = home_ / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Nothing is created here, so the result may name a missing file.
    std::string at(const std::string& relative) const { return (home_ / relative).string(); }
};

TEST_F(FileHelperTest, StandardFolders) {
    EXPECT_EQ(DQCacheFileManager::homeDirectoryPath(), home_.string());
    EXPECT_EQ(DQCacheFileManager::documentDirectoryPath(), (home_ / "Documents").string());
    EXPECT_EQ(DQCacheFileManager::cacheDirectoryPath(), (home_ / ".cache").string());
    EXPECT_EQ(DQCacheFileManager::libraryDirectoryPath(), (home_ / ".local/share").string());
    // The temporary folder depends on the environment, so no fixed path is expected.
    EXPECT_FALSE(DQCacheFileManager::tmpDirectoryPath().empty());
}

// Kind 0 means unknown. The extension is compared with its case, so "clip.mp4" is 1 but "clip.MP4"
// is 0.
TEST_F(FileHelperTest, KindsByExtension) {
    struct Case {
        const char* name;
        int kind;
    } cases[] = {
        {"clip.mp4", 1}, {"clip.MP4", 0}, {"song.asf", 1}, {"a.rm", 1},
        {"song.mp3", 2}, {"x.flac", 2},   {"snap.jpg", 3}, {"p.jpeg", 3},
        {"doc.pdf", 4},  {"s.pptx", 4},   {"noext", 0},    {"weird.xyz", 0},
    };
    for (const auto& c : cases) {
        // The file has to exist before it is asked about: a missing one gives 0 even with a known
        // extension, as "missing.mp4" shows below.
        EXPECT_EQ(DQCacheFileManager::fileTypeReadWithFilePath(make(c.name).string()), c.kind)
            << c.name;
    }
    EXPECT_EQ(DQCacheFileManager::fileTypeReadWithFilePath(at("missing.mp4")), 0);
    // The size is pinned, so adding or removing a type means changing this number too.
    EXPECT_EQ(DQCacheFileManager::fileTypeArray().size(), 61u);
    // Entries carry their leading dot, and a type without it is not found.
    EXPECT_TRUE(DQCacheFileManager::isFilterFileTypeWithFileType(".rmvb"));
    EXPECT_FALSE(DQCacheFileManager::isFilterFileTypeWithFileType("rmvb"));
}

TEST_F(FileHelperTest, NamesAndTypesOfPaths) {
    make("a.b/c");
    // The type runs from the last dot of the whole path, even when that dot is in a folder name.
    // The extension in the next check looks at the last path part alone and is empty.
    EXPECT_EQ(DQCacheFileManager::fileTypeWithFilePath(at("a.b/c")), ".b/c");
    EXPECT_EQ(DQCacheFileManager::fileTypeExtensionWithFilePath(at("a.b/c")), "");
    EXPECT_EQ(DQCacheFileManager::fileNameWithFilePath(at("a.b/c")), "c");
    make("d/clip.mov");
    EXPECT_EQ(DQCacheFileManager::fileTypeExtensionWithFilePath(at("d/clip.mov")), "mov");
    EXPECT_EQ(DQCacheFileManager::fileNameWithFilePath(at("missing")), std::nullopt);
    EXPECT_EQ(DQCacheFileManager::fileTypeWithFilePath(at("missing.txt")), std::nullopt);
    EXPECT_EQ(DQCacheFileManager::fileNameWithFilePath("relative"), std::nullopt);
}

// The unit changes only above 1024, not at it: 1024 stays "1024.00B", and 1536 / 1024 gives
// "1.50KB". Zero and negative sizes have no text.
TEST_F(FileHelperTest, SizeTexts) {
    struct Case {
        double bytes;
        std::optional<std::string> text;
    } cases[] = {
        {0, std::nullopt}, {-5, std::nullopt},     {1, "1.00B"},       {1024, "1024.00B"},
        {1536, "1.50KB"},  {1048576, "1024.00KB"}, {3145728, "3.00M"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DQCacheFileManager::fileSizeStringConversionWithNumber(c.bytes), c.text)
            << c.bytes;
    }
}

TEST_F(FileHelperTest, TotalSizeCountsEveryItemOnce) {
    make("tree/a", std::string(100, 'a'));
    make("tree/sub/b", std::string(50, 'b'));
    // Folders count with their own size attribute.
    struct stat st {};
    ::stat((home_ / "tree/sub").c_str(), &st);
    EXPECT_EQ(DQCacheFileManager::fileSizeTotalNumberWithDirectory(at("tree")),
              150.0 + static_cast<double>(st.st_size));
    EXPECT_EQ(DQCacheFileManager::fileSizeTotalNumberWithDirectory(at("nothing")), 0.0);
    EXPECT_EQ(DQCacheFileManager::fileSizeNumberWithFilePath(at("tree/a")), 100.0);
    EXPECT_EQ(DQCacheFileManager::fileSizeNumberWithFilePath(at("nothing")), 0.0);
    // The listing goes down into subfolders and gives paths relative to the starting folder, such
    // as "sub/b".
    const auto relative = DQCacheFileManager::subPathsWithFilePath(at("tree"));
    EXPECT_EQ(std::set<std::string>(relative.begin(), relative.end()),
              (std::set<std::string>{"a", "sub", "sub/b"}));
}

TEST_F(FileHelperTest, ListingsSplitFilesAndFolders) {
    make("f/one.txt");
    make("f/two.jpg");
    make("f/inner/x");
    auto files = DQCacheFileManager::subfilesWithFilePath(at("f"));
    auto dirs = DQCacheFileManager::subfileDirectionsWithFilePath(at("f"));
    EXPECT_EQ(std::set<std::string>(files.begin(), files.end()),
              (std::set<std::string>{"one.txt", "two.jpg"}));
    EXPECT_EQ(dirs, (std::vector<std::string>{"inner"}));
    // A missing folder gives nullopt, which keeps it apart from an existing folder with nothing in
    // it.
    EXPECT_EQ(DQCacheFileManager::subFilesPathsWithFilePath(at("none")), std::nullopt);

    // Only the files directly inside the folder are deleted. Subfolders stay with their contents,
    // so "inner/x" survives.
    DQCacheFileManager::deleSubFileItemWithDirectory(at("f"));
    EXPECT_EQ(DQCacheFileManager::subFilesPathsWithFilePath(at("f")),
              (std::vector<std::string>{"inner"}));
    EXPECT_TRUE(fs::exists(home_ / "f/inner/x"));
}

TEST_F(FileHelperTest, FileModelsKeepKnownKindsAndNamesWithoutExtension) {
    // The folder is named like an e-mail address: its dots must not hide "README".
    make("ann@example.com/clip.mp4");
    make("ann@example.com/README");
    make("ann@example.com/data.bin");
    make("ann@example.com/Movies/x");
    std::set<std::string> names;
    // "data.bin" has an extension of no known kind and is left out, while names without an
    // extension are kept, folders included. The listing does not go into "Movies", so its "x" does
    // not appear.
    for (const auto& model : DQCacheFileManager::fileModelsWithFilePath(at("ann@example.com"))) {
        names.insert(model.fileName);
        EXPECT_EQ(model.filePath, at("ann@example.com/" + model.fileName));
    }
    EXPECT_EQ(names, (std::set<std::string>{"clip.mp4", "README", "Movies"}));
}

TEST_F(FileHelperTest, ModelSizeAndKind) {
    make("m/clip.mp4", std::string(2048, 'v'));
    make("m/dir/a", std::string(10, 'a'));
    // A model holds a path and a name, while kind and size are worked out from them: 2048 / 1024
    // gives "2.00KB".
    DQCacheFileModel clip{at("m/clip.mp4"), "clip.mp4"};
    EXPECT_EQ(clip.fileType(), 1);
    EXPECT_EQ(clip.fileSize(), "2.00KB");
    DQCacheFileModel dir{at("m/dir"), "dir"};
    EXPECT_EQ(dir.fileType(), 0);
    EXPECT_EQ(dir.fileSize(), "10.00B");  // the tree's total
}

// The second call finds the folder, logs that it exists and returns the same path, so callers may
// ask repeatedly.
TEST_F(FileHelperTest, NewFolderPathsAreMadeOnceAndLogged) {
    testing::internal::CaptureStdout();
    auto made = DQCacheFileManager::newFilePathWithPath(at("x"), "y/z");
    auto again = DQCacheFileManager::newFilePathWithPath(at("x"), "y/z");
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(made, at("x/y/z"));
    EXPECT_EQ(again, made);
    EXPECT_TRUE(fs::is_directory(home_ / "x/y/z"));
    EXPECT_NE(log.find("<--exist-->" + at("x/y/z")), std::string::npos);

    // A plain file where a folder is needed makes creation fail for any user, which a permission
    // setting would not do for root. The result is then nullopt and the error is logged.
    make("blocker");
    testing::internal::CaptureStdout();
    EXPECT_EQ(DQCacheFileManager::newFilePathWithPath(at("blocker"), "sub"), std::nullopt);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("create dir error: "), std::string::npos);
    EXPECT_EQ(DQCacheFileManager::newFilePathDocumentWithName("n"), at("Documents/n"));
    EXPECT_EQ(DQCacheFileManager::newFilePathCacheWithName("n"), at(".cache/n"));
}

TEST_F(FileHelperTest, ReadWriteDelete) {
    EXPECT_EQ(DQCacheFileManager::readFileWithFilePath(at("nope")), std::nullopt);
    // The explicit length keeps the zero byte in the middle, so the round trip shows that text
    // functions do not cut the data short.
    const std::string bytes("a\0b", 3);
    ASSERT_TRUE(DQCacheFileManager::writeFileWithFilePath(at("w.bin"), bytes));
    EXPECT_EQ(DQCacheFileManager::readFileWithFilePath(at("w.bin")), bytes);
    // Writing does not create missing parent folders; it returns false.
    EXPECT_FALSE(DQCacheFileManager::writeFileWithFilePath(at("missing/dir/w.bin"), bytes));
    // No temporary file is left behind.
    EXPECT_EQ(DQCacheFileManager::subFilesPathsWithFilePath(home_.string())->size(),
              fs::exists(home_ / "defaults.json") ? 2u : 1u);

    make("del/a/b");
    // A folder is deleted with everything below it, and deleting it again returns false.
    EXPECT_TRUE(DQCacheFileManager::deleteFileWithFilePath(at("del")));
    EXPECT_FALSE(fs::exists(home_ / "del"));
    EXPECT_FALSE(DQCacheFileManager::deleteFileWithDirectory(at("del")));
    EXPECT_TRUE(DQCacheFileManager::isFileSystemWithFilePath("/Users/x/Library/Caches"));
    EXPECT_FALSE(DQCacheFileManager::isFileSystemWithFilePath("/Users/x/Library/Cache"));
}

TEST_F(FileHelperTest, ReaderNeverSeesHalfAWrite) {
    const std::string path = at("atomic.bin");
    // At 1 MiB a write takes long enough for the reader to meet a partly written file if the data
    // were written in place.
    const std::string a(1 << 20, 'a'), b(1 << 20, 'b');
    // The file must exist before the reader starts, because a failed read would match neither text
    // and count as torn.
    ASSERT_TRUE(DQCacheFileManager::writeFileWithFilePath(path, a));
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            const std::string seen = readFile(path);
            if (seen != a && seen != b) {
                ++torn;
            }
        }
    });
    // Even rounds write b and odd rounds write a. The file starts as a, so each write really
    // changes the content.
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(DQCacheFileManager::writeFileWithFilePath(path, i % 2 ? a : b));
    }
    stop = true;
    // Joining before the count is checked makes sure the reader's last comparison is included.
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

}  // namespace
