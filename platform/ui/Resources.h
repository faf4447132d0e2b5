#pragma once
// The program's resources folder (images, animations, data files). Each program sets its root
// at start (a test sets its own folder); until then the root is empty and nothing is found.
//
// Names are relative paths below the root ("logo", "icons/back"); a name that is empty,
// absolute, or holds an empty, "." or ".." component is refused, so no name leaves the folder.

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace platform::ui {

class Resources {
  public:
    static std::filesystem::path root();
    static void setRoot(std::filesystem::path root);

    // The first regular file among `<folder>/<name><ext>` for each folder of `folders`
    // (relative to the root; "" is the root itself) and each extension of `extensions`
    // ("" is the name as given), folders first.
    static std::optional<std::filesystem::path> find(
        std::string_view name, std::initializer_list<std::string_view> folders,
        std::initializer_list<std::string_view> extensions);

    static bool isSafeName(std::string_view name);
};

}  // namespace platform::ui
