#pragma once
// One quad group as the windows hold it, rebuilt from the group store at every read and never
// written back: the store is the only persistent form.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One camera of a group and the tile (1 to 4) it takes.
struct singleCameraModel {
    std::int64_t viewINndex = 0;
    std::string cameraID;
};

struct QuadTableModel {
    bool isSelected = false;               // the home window's selected row; never stored
    std::optional<std::string> groupName;  // none when the group has no name entry
    std::vector<singleCameraModel> cameraList;
    std::string timeStamp;  // the group id
};
