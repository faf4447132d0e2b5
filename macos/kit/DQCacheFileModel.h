#pragma once
// One listed file of a folder: its path and name, with its size text and kind read afresh from
// the file system at each call, and the progress a list view shows beside it.

#include <string>

struct DQCacheFileModel {
    std::string filePath;
    std::string fileName;
    float fileProgress = 0;
    bool fileProgressShow = false;

    // The total size of the item's tree for kind 0 (folders and unknown kinds), else its size.
    std::string fileSize() const;
    int fileType() const;
};
