#pragma once
// One row of the home window's camera list: the camera's registry record, name, model code and
// the row status the badge shows.
//
// Row status: 0 not yet determined, 1 online and connected, 2 offline or disconnected, 3 switched
// off, 4 upgrading, 5 configuration record not arrived yet, 6 share no longer valid, 7 connecting.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CameraInfomation;

class CameraViewModel {
  public:
    // What the status rule reads of a camera.
    struct StatusInputs {
        bool hasConfiguration = false;  // the registry holds its configuration record
        bool isShareDevice = false;
        bool isShareVaild = true;
        std::int64_t online =
            1;  // the facade's camera state: 1 offline, 2 online, 4 upgrading, 8 dormant
        int connection = 0;  // the connection manager's status for the camera
    };
    // The new row status, or none when the row keeps the one it has.
    static std::optional<unsigned> statusRule(const StatusInputs& in);

    explicit CameraViewModel(std::string cameraId);

    // Reads the registry record and the name, then the status.
    void initDATA();
    // Reads the registry record again, then the status; the name stays.
    void updateCameraStatus();
    void loadCameraStatus();
    // The name a user sees for the camera: its alias, else its id.
    std::string shownName() const {
        return cameraName && !cameraName->empty() ? *cameraName : cameraID;
    }

    bool isSelected = false;
    std::shared_ptr<CameraInfomation> cameraInfo;
    std::optional<std::string> cameraModel;
    std::optional<std::string> cameraName;
    std::string cameraID;
    unsigned status = 0;
};
