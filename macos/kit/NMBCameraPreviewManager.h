#pragma once
// One preview picture per camera, the latest picture of its live stream, kept as
// "<device id>.jpg" (JPEG, quality 85) in the signed-in account's "coverImage" folder. Each new
// preview replaces the file atomically, so a reader sees the previous picture or the new one,
// never part of one; then "kCameraPreviewNeedUpdate" is posted, without object, on the thread
// that stored it. Also offers the crop-to-fill rule the lists use to fit a preview into a frame.
//
// `updatePreviewWithDeviceId` runs on background queues; the other operations on the main thread.

#include <QImage>
#include <QRect>
#include <QSize>
#include <optional>
#include <string>

inline constexpr const char* kCameraPreviewNeedUpdate = "kCameraPreviewNeedUpdate";

class NMBCameraPreviewManager {
  public:
    static NMBCameraPreviewManager& sharedManager();

    void updatePreviewWithDeviceId(const std::string& deviceId, const QImage& previewImage);
    std::optional<QImage> previewImageWithCameraId(const std::string& deviceId);
    // Crop to fill: the centred part of the image with the target's shape, scaled to `size`.
    QImage resizeImage(const QImage& image, QSize size);
    // The part of a w x h image that `resizeImage` takes.
    static QRect cropRect(QSize input, QSize target);

    // The file of a camera's preview in the current account's folder; "" with no account.
    static std::string previewPath(const std::string& deviceId);

  private:
    NMBCameraPreviewManager() = default;
};
