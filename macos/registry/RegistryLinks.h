#pragma once
// What the registry tells the layers above it while it stores a device list: the connection
// manager brings its per-camera records in line with the list (`loadCameras`), and the camera
// data facade takes the account's camera groups (`quadGroups`). Those layers install their own
// implementations; until then stand-ins answer (tests read them back).

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "macos/account/DeviceRecords.h"

class CameraListLink {
  public:
    virtual ~CameraListLink() = default;
    // Called on the main thread after each stored list; reads the registry's `devicesArray`.
    virtual void loadCameras() = 0;
};

class QuadGroupsLink {
  public:
    virtual ~QuadGroupsLink() = default;
    virtual void setQuadGroups(std::optional<std::vector<GroupsModel>> groups) = 0;
    virtual std::optional<std::vector<GroupsModel>> quadGroups() const = 0;
};

std::shared_ptr<CameraListLink> cameraListLink();
// nullptr goes back to a fresh stand-in.
void installCameraListLink(std::shared_ptr<CameraListLink> link);
std::shared_ptr<QuadGroupsLink> quadGroupsLink();
void installQuadGroupsLink(std::shared_ptr<QuadGroupsLink> link);

// Counts the calls.
class CameraListStandIn : public CameraListLink {
  public:
    void loadCameras() override;
    int loadCount() const;

  private:
    mutable std::mutex mutex_;
    int loads_ = 0;
};

// Holds the groups.
class QuadGroupsStandIn : public QuadGroupsLink {
  public:
    void setQuadGroups(std::optional<std::vector<GroupsModel>> groups) override;
    std::optional<std::vector<GroupsModel>> quadGroups() const override;

  private:
    mutable std::mutex mutex_;
    std::optional<std::vector<GroupsModel>> groups_;
};
