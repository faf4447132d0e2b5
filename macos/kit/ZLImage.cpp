// Before any Qt header: Qt defines "emit" as a macro, which the log header uses as a name.
#include "macos/support/DLog.h"
//
#include "macos/kit/ZLImage.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "macos/kit/DQCacheFileManager.h"
#include "platform/ui/ImageAssets.h"

namespace {

// The encoder behind the JPEG and PNG paths below, working in memory. A null image and a failed
// write both give none, so callers have one case to test.
std::optional<std::string> encode(const QImage& image, const char* format, int quality) {
    if (image.isNull()) {
        return std::nullopt;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A quality of -1 leaves the setting at Qt's default, which the PNG callers use; the JPEG
    // callers pass 0 to 100.
    writer.setQuality(quality);
    // JPEG has no alpha: flatten onto white rather than letting transparent pixels turn black.
    QImage source = image;
    if (std::string_view(format) == "jpeg" && image.hasAlphaChannel()) {
        // RGB32 carries no alpha, so painting blends the picture into the white: a
        // half-transparent black pixel ends up mid-grey. The painter's scope closes before the
        // writer reads these pixels.
        source = QImage(image.size(), QImage::Format_RGB32);
        source.fill(Qt::white);
        QPainter painter(&source);
        painter.drawImage(0, 0, image);
    }
    if (!writer.write(source)) {
        return std::nullopt;
    }
    // Built from pointer and length because encoded bytes may contain zeros.
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

int qualityOf(double factor) {
    return static_cast<int>(std::lround(std::clamp(factor, 0.0, 1.0) * 100.0));
}

// A fully transparent canvas. The fill is needed because QImage leaves new pixels uninitialised; a
// size with a zero side gives a null image, which callers must not paint on.
QImage blank(QSize size) {
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    return out;
}

}  // namespace

QImage ZLImage::defaultPlaceHolder() {
    return platform::ui::ImageAssets::image("default_image_");
}

bool ZLImage::saveImage(const QImage& image, const std::string& fileName) {
    // `extension()` keeps the dot, hence ".jpg"; the comparison is case-sensitive.
    const bool jpeg = std::filesystem::path(fileName).extension() == ".jpg";
    const auto data = jpeg ? encode(image, "jpeg", 85) : encode(image, "png", -1);
    if (!data) {
        return false;
    }
    return DQCacheFileManager::writeFileWithFilePath(fileName, *data);
}

std::optional<std::string> ZLImage::compressedImageDataWithImg(const QImage& image, double rate) {
    return encode(image, "jpeg", qualityOf(static_cast<float>(rate)));
}

// Example: 500000 bytes with an aim of 200 gives 200000 / 500000 = 0.4, which `qualityOf` turns
// into quality 40. Empty data returns early to avoid dividing by zero.
double ZLImage::compressionFactor(std::size_t dataLength, long aimKB) {
    if (dataLength == 0) {
        return 1.0;
    }
    // A factor above 1 means nothing to an encoder; the data is already under the aim.
    return std::min(static_cast<double>(aimKB) * 1000.0 / static_cast<double>(dataLength), 1.0);
}

// The factor sets the quality, not the size, so the result can land on either side of the aim.
// Data already under the aim is still decoded and encoded again, at quality 100.
std::optional<std::string> ZLImage::compressImgData(const std::optional<std::string>& data,
                                                    long aimKB) {
    if (!data) {
        return std::nullopt;
    }
    const double factor = compressionFactor(data->size(), aimKB);
    QImage image;
    // No format is named, so Qt recognises it from the bytes themselves.
    if (!image.loadFromData(reinterpret_cast<const uchar*>(data->data()),
                            static_cast<int>(data->size()))) {
        return std::nullopt;
    }
    auto out = encode(image, "jpeg", qualityOf(static_cast<float>(factor)));
    if (out) {
        char line[128];
        // Logs thousands of bytes and output over input: 1000000 bytes in and 250000 out print 250
        // and 0.25.
        std::snprintf(line, sizeof line, "数据最终大小：%g， 压缩比率：%g",
                      static_cast<double>(out->size()) / 1000.0,
                      static_cast<double>(out->size()) / static_cast<double>(data->size()));
        DLog(std::string(line));
    }
    return out;
}

QImage ZLImage::resizeImage(const QImage& image, QSize size) {
    QImage out = blank(size);
    // Must come before the painter: an empty size made `out` null. A null source with a valid size
    // yields a transparent picture of that size.
    if (image.isNull() || size.isEmpty()) {
        return out;
    }
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, size.width(), size.height()), image);
    return out;
}

// Example: 400x200 into 100x100 has scales 0.25 and 0.5; the larger, 0.5, selects a 200x200 part
// at x = (400 - 200) / 2 = 100, y = 0. Input sides must not be zero, since they are divisors.
QRectF ZLImage::resizeImage1SourceRect(QSizeF input, QSizeF target) {
    const double w = input.width(), h = input.height();
    const double W = target.width(), H = target.height();
    const double sx = W / w, sy = H / h;
    const double s = sx > sy ? sx : sy;
    const double sw = W / s, sh = H / s;
    const double x = sx > sy ? 0 : (w - sw) * 0.5;
    const double y = sy > sx ? 0 : (h - sh) * 0.5;
    return QRectF(x, y, sw, sh);
}

QImage ZLImage::resizeImage1(const QImage& image, QSize size) {
    QImage out = blank(size);
    if (image.isNull() || size.isEmpty()) {
        return out;
    }
    QPainter painter(&out);
    // Source mode replaces the canvas pixels, alpha included, instead of blending with them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, size.width(), size.height()), image,
                      resizeImage1SourceRect(image.size(), size));
    return out;
}

// Example: 300x200 into 100x100 scales by 0.5 to 150x100 and is placed at x = (100 - 150) / 2 =
// -25, so 25 pixels fall off each side.
QRectF ZLImage::resizeImage2DrawRect(QSizeF input, QSizeF target) {
    const double w = input.width(), h = input.height();
    const double W = target.width(), H = target.height();
    double sw = W, sh = H, x = 0, y = 0;
    if (input != target) {
        const double sx = W / w, sy = H / h;
        const double s = sx > sy ? sx : sy;
        // Rounded up so that a fractional side never falls short of the target: 166.5 becomes 167.
        sw = std::ceil(w * s);
        sh = std::ceil(h * s);
        if (sx > sy) {
            y = (H - sh) * 0.5;
        } else if (sy > sx) {
            x = (W - sw) * 0.5;
        }
    }
    return QRectF(x, y, sw, sh);
}

QImage ZLImage::resizeImage2(const QImage& image, QSize size) {
    QImage out = blank(size);
    if (image.isNull() || size.isEmpty()) {
        return out;
    }
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The offset is symmetric, so it reads the same with the y axis pointing down.
    painter.drawImage(resizeImage2DrawRect(image.size(), size), image);
    return out;
}

QImage ZLImage::jointedImageWithImages(const std::vector<QImage>& images) {
    int width = 0, height = 0;
    for (const auto& image : images) {
        width += image.width();
        height = std::max(height, image.height());
    }
    DLog("size : {" + std::to_string(width) + ", " + std::to_string(height) + "}");
    QImage out = blank(QSize(width, height));
    // An empty list, or one of null images only, adds up to 0x0; the null result is returned
    // before a painter is opened.
    if (out.isNull()) {
        return out;
    }
    QPainter painter(&out);
    int x = 0;
    for (const auto& image : images) {
        // Null images are skipped and have width 0, so they leave no gap. With 100x50 and 60x80
        // the canvas is 160x80 and the first image starts at y = 30.
        if (auto bitmap = getCGImageRefFromNSImage(image)) {
            // Bottom edges aligned: with the y axis pointing down the image starts lower.
            painter.drawImage(x, height - image.height(), *bitmap);
        }
        x += image.width();
    }
    return out;
}

std::optional<QImage> ZLImage::getCGImageRefFromNSImage(const QImage& image) {
    if (image.isNull()) {
        return std::nullopt;
    }
    // The same premultiplied format as the `blank` canvases.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage ZLImage::getNSImageWithCGImageRef(const QImage& bitmap) {
    QImage out = blank(bitmap.size());
    if (!out.isNull()) {
        QPainter painter(&out);
        painter.drawImage(0, 0, bitmap);
    }
    return out;
}

QTransform ZLImage::mirrorTransform() {
    // A translation by (0, 128), then a scaling by (1, -1).
    QTransform t;
    // Qt applies the later call to a point first: y = 10 is scaled to -10, then moved to 118.
    t.translate(0, 128);
    t.scale(1, -1);
    return t;
}

ZLPlacedImage ZLImage::getCIImageWithNSImage(const QImage& image) {
    ZLPlacedImage out;
    if (image.isNull()) {
        return out;
    }
    // A 50 pixel high image covers y from 78 to 128 here. The rectangle only records the position,
    // so the rows are flipped separately below.
    out.extent = mirrorTransform().mapRect(QRectF(0, 0, image.width(), image.height()));
    out.image = image.mirrored(false, true);
    return out;
}

QImage ZLImage::imageFromView(QWidget* view) {
    if (!view) {
        return {};
    }
    // The visible region leaves out what parent widgets clip away.
    return view->grab(view->visibleRegion().boundingRect()).toImage();
}

QImage ZLImage::imageWithNSView(QWidget* view) {
    if (!view) {
        return {};
    }
    const auto png = encode(view->grab().toImage(), "png", -1);
    QImage out;
    // If encoding failed, `out` stays null and is returned as such.
    if (png) {
        out.loadFromData(reinterpret_cast<const uchar*>(png->data()), static_cast<int>(png->size()),
                         "PNG");
    }
    return out;
}
