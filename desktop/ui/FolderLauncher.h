// The platform's folder picker and folder opener, replaceable so tests run without a desktop.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace nimbrel {

class FolderLauncher {
  public:
    // Lets the user pick a folder starting at `initial`; `done` gets it, or nothing on cancel.
    using Picker = std::function<void(const std::string& confirmText, const std::string& initial,
                                      std::function<void(std::optional<std::string>)> done)>;
    // Opens a folder in the system's file browser.
    using Opener = std::function<bool(const std::filesystem::path& folder)>;

    static void pick(const std::string& confirmText, const std::string& initial,
                     std::function<void(std::optional<std::string>)> done);
    static bool open(const std::filesystem::path& folder);
    // Empty functions restore the platform's own.
    static void setPicker(Picker picker);
    static void setOpener(Opener opener);
};

}  // namespace nimbrel
