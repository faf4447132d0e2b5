#pragma once
// What the kit needs of the camera data facade: a camera's time-zone offset and the name its
// record gives a stream quality. The facade installs itself here when it is created; until
// then (and in tests) a stand-in answers, which knows no camera: offset "480", no names.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

class CameraDataLink {
  public:
    virtual ~CameraDataLink() = default;
    // The camera's offset from GMT in minutes, as text; "480" when it has none.
    virtual std::string getCameraTzvalue(const std::string& deviceId) = 0;
    // The display name of a quality number in the camera's quality list; "" when none.
    virtual std::string getCameraResolutionNameValue(const std::string& deviceId,
                                                     const std::string& resolution) = 0;
};

std::shared_ptr<CameraDataLink> cameraDataLink();
// nullptr goes back to the stand-in.
void installCameraDataLink(std::shared_ptr<CameraDataLink> facade);

// Answers from the values a test gives it.
class CameraDataStandIn : public CameraDataLink {
  public:
    std::string getCameraTzvalue(const std::string& deviceId) override;
    std::string getCameraResolutionNameValue(const std::string& deviceId,
                                             const std::string& resolution) override;

    void setTzValue(const std::string& deviceId, std::string value);
    void setResolutionName(const std::string& deviceId, const std::string& number,
                           std::string name);

  private:
    std::mutex mutex_;
    std::map<std::string, std::string> tz_;
    std::map<std::pair<std::string, std::string>, std::string> names_;
};
