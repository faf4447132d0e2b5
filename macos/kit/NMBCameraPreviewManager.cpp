/*
 * Stores one JPEG per camera in the account's preview folder and reads it back on request. Saving
 * and loading both take the file name from previewPath, so they meet at the same file while the
 * account stays the same. A successful save is followed by a cleanup of the temp folder and then
 * by the update notification. Scaling is separate: resizeImage draws the part that cropRect picks.
 */
#include "macos/kit/NMBCameraPreviewManager.h"

#include <QPainter>
#include <cmath>
#include <filesystem>

#include "macos/kit/DQCacheFileManager.h"
#include "macos/kit/UserProfileManager.h"
#include "macos/kit/ZLImage.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/StandardPaths.h"

NMBCameraPreviewManager& NMBCameraPreviewManager::sharedManager() {
    static NMBCameraPreviewManager manager;
    return manager;
}

std::string NMBCameraPreviewManager::previewPath(const std::string& deviceId) {
    const std::string folder = UserProfileManager::shareInstance()->cameraPreviewPath();
    if (folder.empty() || deviceId.empty()) {
        return {};
    }
    // The device id comes from the service: it names a file inside the folder, nothing else.
    return (std::filesystem::path(folder) / (platform::safeFileName(deviceId) + ".jpg")).string();
}

void NMBCameraPreviewManager::updatePreviewWithDeviceId(const std::string& deviceId,
                                                        const QImage& previewImage) {
    const std::string path = previewPath(deviceId);
    // No folder, no id or a failed save ends here, so observers are told only of a picture that
    // was stored.
    if (path.empty() || !ZLImage::saveImage(previewImage, path)) {
        return;
    }
    DQCacheFileManager::deleSubFileItemWithDirectory(
        UserProfileManager::shareInstance()->cameraPreviewPathTemp());
    platform::NotificationCenter::defaultCenter().post(kCameraPreviewNeedUpdate);
}

std::optional<QImage> NMBCameraPreviewManager::previewImageWithCameraId(
    const std::string& deviceId) {
    const std::string path = previewPath(deviceId);
    if (path.empty() || !DQCacheFileManager::isFileExists(path)) {
        return std::nullopt;
    }
    QImage image(QString::fromStdString(path));
    // A file that exists but cannot be decoded counts as no preview.
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}

QRect NMBCameraPreviewManager::cropRect(QSize input, QSize target) {
    // Handled first because the ratios below divide by the input size and the crop divides by the
    // ratios.
    if (input.isEmpty() || target.isEmpty()) {
        return QRect(QPoint(0, 0), input);
    }
    const double w = input.width(), h = input.height();
    const double W = target.width(), H = target.height();
    const float ry = static_cast<float>(H / h);
    const float rx = static_cast<float>(W / w);
    double sw = w, sh = h;
    // The larger ratio fills the frame and the other side is cut: 1600 x 800 into 200 x 200 gives
    // ry 0.25 and rx 0.125, so sw is 200 / 0.25 = 800 and the crop starts at x 400.
    if (ry >= rx) {
        sw = std::floor(W / static_cast<double>(ry));
    } else {
        sh = std::floor(H / static_cast<double>(rx));
    }
    const double x = std::floor((w - sw) / 2);
    const double y = std::floor((h - sh) / 2);
    return QRect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(sw),
                 static_cast<int>(sh));
}

QImage NMBCameraPreviewManager::resizeImage(const QImage& image, QSize size) {
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) {
        return out;
    }
    out.fill(Qt::transparent);
    if (image.isNull()) {
        return out;
    }
    QPainter painter(&out);
    // Copies the pixels, alpha included, instead of blending them with the transparent fill.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Low-quality interpolation, as for list thumbnails.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(QPoint(0, 0), size), image, cropRect(image.size(), size));
    return out;
}
