#pragma once
// Class operations on images: the placeholder picture, writing an image as JPEG or PNG,
// JPEG compression, three ways of fitting an image into a size, joining images side by side,
// and snapshots of a view. Sizes are in pixels (one point is one pixel here). Stateless and
// safe from any thread, except the view snapshots (main thread).

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QTransform>
#include <optional>
#include <string>
#include <vector>

class QWidget;

// An image placed on a plane: what an affine transform of an image gives.
struct ZLPlacedImage {
    QImage image;
    QRectF extent;  // where the image lies after the transform, y axis pointing up
};

class ZLImage {
  public:
    ZLImage() = delete;

    // The picture "default_image_" of the program's images.
    static QImage defaultPlaceHolder();
    // JPEG at quality 85 when the path's extension is exactly "jpg", PNG otherwise; written
    // atomically. False for a null image or a failed write.
    static bool saveImage(const QImage& image, const std::string& fileName);
    // JPEG bytes at the given factor (0 to 1); none for a null image.
    static std::optional<std::string> compressedImageDataWithImg(const QImage& image, double rate);
    // One pass of JPEG compression aiming at `aimKB` thousand bytes: the factor is the aim over
    // the input's length, at most 1. None for no data or data that is no picture.
    static std::optional<std::string> compressImgData(const std::optional<std::string>& data,
                                                      long aimKB);
    // The factor `compressImgData` uses.
    static double compressionFactor(std::size_t dataLength, long aimKB);

    // Stretched to the size.
    static QImage resizeImage(const QImage& image, QSize size);
    // Crop to fill: the centred part of the source with the target's shape, scaled.
    static QImage resizeImage1(const QImage& image, QSize size);
    static QRectF resizeImage1SourceRect(QSizeF input, QSizeF target);
    // Crop to fill: the whole source scaled to cover the target, the overhang cut off equally.
    static QImage resizeImage2(const QImage& image, QSize size);
    static QRectF resizeImage2DrawRect(QSizeF input, QSizeF target);
    // Side by side, left to right, bottom edges aligned; the rest transparent.
    static QImage jointedImageWithImages(const std::vector<QImage>& images);

    static std::optional<QImage> getCGImageRefFromNSImage(const QImage& image);
    static QImage getNSImageWithCGImageRef(const QImage& bitmap);
    // The image mirrored about the line y = 64: (x, y) -> (x, 128 - y), y pointing up.
    static ZLPlacedImage getCIImageWithNSImage(const QImage& image);
    static QTransform mirrorTransform();

    // Snapshots of a view's visible area (main thread).
    static QImage imageFromView(QWidget* view);
    // The same through a PNG encoding, as a new image.
    static QImage imageWithNSView(QWidget* view);
};
