// Image helpers: sizes and crops against sizes worked out by hand, files checked with djpeg and
// ffprobe.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <filesystem>

#include "KitTestEnv.h"
#include "macos/kit/ZLImage.h"

namespace fs = std::filesystem;

namespace {

// An image whose four quadrants have different colours, to tell which part a crop took.
QImage quadrants(int w, int h) {
    // A new QImage holds uninitialised pixels, so the four rectangles together have to cover it
    // all. Taking w - w / 2 for the right half leaves no gap at odd widths: 5 splits into 2 and 3.
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h / 2, Qt::red);
    p.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
    p.fillRect(0, h / 2, w / 2, h - h / 2, Qt::blue);
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::yellow);
    return image;
}

QImage solid(int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Gives the codec and size as one line such as "mjpeg,64,48", going by the file's content and not
// its name. The exit status is ignored: if ffprobe fails, the text is empty and the caller's
// comparison fails. The path is put in single quotes, so it may not contain one.
std::string probe(const fs::path& file) {
    const fs::path out = file.string() + ".probe";
    run(std::string(ZQ_FFPROBE) +
        " -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" + file.string() +
        "' > '" + out.string() + "' 2>/dev/null");
    std::string text = readFile(out);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

class ImageTest : public TempHomeTest {};

TEST_F(ImageTest, SaveWritesJpegOnlyForTheExactJpgExtension) {
    const QImage image = quadrants(64, 48);
    struct Case {
        const char* name;
        const char* codec;
    } cases[] = {{"a.jpg", "mjpeg"}, {"b.JPG", "png"}, {"c.jpeg", "png"}, {"d.png", "png"}};
    // The extension is matched exactly, case included. "b.JPG" and "c.jpeg" therefore hold PNG
    // data in spite of their names.
    for (const auto& c : cases) {
        const fs::path path = home_ / c.name;
        ASSERT_TRUE(ZLImage::saveImage(image, path.string())) << c.name;
        EXPECT_EQ(probe(path), std::string(c.codec) + ",64,48") << c.name;
    }
    EXPECT_FALSE(ZLImage::saveImage(QImage(), (home_ / "null.jpg").string()));
    EXPECT_FALSE(fs::exists(home_ / "null.jpg"));
    // The missing parent folders are not created; saving reports failure.
    EXPECT_FALSE(ZLImage::saveImage(image, (home_ / "no/such/dir.jpg").string()));
}

TEST_F(ImageTest, JpegWrittenHereDecodesWithDjpeg) {
    const fs::path jpg = home_ / "q.jpg";
    ASSERT_TRUE(ZLImage::saveImage(quadrants(80, 60), jpg.string()));
    const fs::path ppm = home_ / "q.ppm";
    // An outside decoder reads the file, so a mistake shared by Qt's JPEG writer and reader would
    // not go unnoticed.
    ASSERT_EQ(run("djpeg -pnm -outfile '" + ppm.string() + "' '" + jpg.string() + "'"), 0);
    QImage decoded(QString::fromStdString(ppm.string()));
    ASSERT_EQ(decoded.size(), QSize(80, 60));
    // Colours survive the lossy round trip near the quadrant centres.
    const QColor red = decoded.pixelColor(20, 15), yellow = decoded.pixelColor(60, 45);
    EXPECT_GT(red.red(), 220);
    EXPECT_LT(red.green(), 40);
    EXPECT_GT(yellow.red(), 220);
    EXPECT_GT(yellow.green(), 220);
}

TEST_F(ImageTest, CompressionFactorIsTheAimOverTheLengthAtMostOne) {
    EXPECT_DOUBLE_EQ(ZLImage::compressionFactor(200000, 50), 0.25);
    EXPECT_DOUBLE_EQ(ZLImage::compressionFactor(200000, 300), 1.0);
    EXPECT_EQ(ZLImage::compressImgData(std::nullopt, 50), std::nullopt);
    EXPECT_EQ(ZLImage::compressImgData(std::string("not a picture"), 50), std::nullopt);

    const auto png = ZLImage::compressedImageDataWithImg(quadrants(320, 240), 1.0);
    ASSERT_TRUE(png);
    // An aim of 1 gives a factor of 1000 over the data's length, while 100000 gives one held at 1.
    // The two results must differ in size, though not in pixel dimensions.
    const auto small = ZLImage::compressImgData(png, 1);
    const auto large = ZLImage::compressImgData(png, 100000);
    ASSERT_TRUE(small && large);
    EXPECT_LT(small->size(), large->size());
    QImage decoded;
    // Naming the format makes the load fail for data that is not JPEG.
    ASSERT_TRUE(decoded.loadFromData(reinterpret_cast<const uchar*>(small->data()),
                                     static_cast<int>(small->size()), "JPEG"));
    EXPECT_EQ(decoded.size(), QSize(320, 240));
    EXPECT_EQ(ZLImage::compressedImageDataWithImg(QImage(), 0.5), std::nullopt);
}

TEST_F(ImageTest, CropRectangles) {
    struct Case {
        QSizeF input, target;
        QRectF source;
    } cases[] = {
        {{400, 200}, {100, 100}, {100, 0, 200, 200}},
        {{200, 400}, {100, 100}, {0, 100, 200, 200}},
        {{300, 300}, {100, 100}, {0, 0, 300, 300}},
        {{1920, 1080},
         {213, 86},
         {0, (1080 - 86 / (213.0 / 1920)) * 0.5, 1920, 86 / (213.0 / 1920)}},
    };
    // The scale is the larger of the two side ratios, and the source part is the target divided by
    // it, centred. For 400 x 200 into 100 x 100 the scale is 0.5, so a 200 x 200 part starts at x
    // = (400 - 200) / 2 = 100. For 1920 x 1080 into 213 x 86 the width decides, which leaves about
    // 775.2 rows starting near 152.4.
    for (const auto& c : cases) {
        EXPECT_EQ(ZLImage::resizeImage1SourceRect(c.input, c.target), c.source)
            << c.input.width() << "x" << c.input.height();
    }
    struct DrawCase {
        QSizeF input, target;
        QRectF draw;
    } draws[] = {
        {{200, 100}, {100, 100}, {-50, 0, 200, 100}},
        {{100, 100}, {100, 100}, {0, 0, 100, 100}},
        {{100, 200}, {100, 100}, {0, -50, 100, 200}},
        {{30, 20}, {100, 100}, {-25, 0, 150, 100}},  // ceil(30 * 5) by ceil(20 * 5)
    };
    // Here the whole image is scaled and placed in target coordinates, so a negative origin is the
    // part that hangs over the edge. For 30 x 20 the scale is max(100 / 30, 100 / 20) = 5, giving
    // 150 x 100 at x = (100 - 150) / 2 = -25.
    for (const auto& c : draws) {
        EXPECT_EQ(ZLImage::resizeImage2DrawRect(c.input, c.target), c.draw)
            << c.input.width() << "x" << c.input.height();
    }
}

TEST_F(ImageTest, FittedImagesShowTheCentreOfTheSource) {
    // 400 x 200 into 100 x 100 takes the middle 200 x 200: left half red/blue, right green/yellow.
    const QImage one = ZLImage::resizeImage1(quadrants(400, 200), QSize(100, 100));
    ASSERT_EQ(one.size(), QSize(100, 100));
    EXPECT_EQ(one.pixelColor(25, 25).rgb(), QColor(Qt::red).rgb());
    EXPECT_EQ(one.pixelColor(75, 75).rgb(), QColor(Qt::yellow).rgb());
    // Drawing the overhanging image must show the same centre as cutting the source first, so the
    // same two points are checked.
    const QImage two = ZLImage::resizeImage2(quadrants(400, 200), QSize(100, 100));
    EXPECT_EQ(two.size(), QSize(100, 100));
    EXPECT_EQ(two.pixelColor(25, 25).rgb(), QColor(Qt::red).rgb());
    EXPECT_EQ(two.pixelColor(75, 75).rgb(), QColor(Qt::yellow).rgb());
    // The proportions are not kept here: 2:1 becomes 50 x 80, and points near opposite corners
    // still show opposite quadrants.
    const QImage stretched = ZLImage::resizeImage(quadrants(400, 200), QSize(50, 80));
    EXPECT_EQ(stretched.size(), QSize(50, 80));
    EXPECT_EQ(stretched.pixelColor(5, 5).rgb(), QColor(Qt::red).rgb());
    EXPECT_EQ(stretched.pixelColor(45, 75).rgb(), QColor(Qt::yellow).rgb());
}

TEST_F(ImageTest, JoinedImagesAlignAtTheBottom) {
    // The widths add up, 10 + 30, and the height is that of the tallest, 20. The blue image fills
    // columns 10 to 39 and rows 15 to 19, so (20, 17) hits it and (20, 5) lies above it.
    const QImage joined =
        ZLImage::jointedImageWithImages({solid(10, 20, Qt::red), solid(30, 5, Qt::blue)});
    ASSERT_EQ(joined.size(), QSize(40, 20));
    EXPECT_EQ(joined.pixelColor(5, 10).rgb(), QColor(Qt::red).rgb());
    EXPECT_EQ(joined.pixelColor(20, 17).rgb(), QColor(Qt::blue).rgb());  // bottom rows
    EXPECT_EQ(joined.pixelColor(20, 5).alpha(), 0);                      // above it: clear
    EXPECT_TRUE(ZLImage::jointedImageWithImages({}).isNull());
}

TEST_F(ImageTest, MirrorMapsYToItsReflectionAbout64) {
    // The transform leaves x alone and turns y into 128 - y, so applying it twice gives back the
    // point.
    const QTransform t = ZLImage::mirrorTransform();
    EXPECT_EQ(t.map(QPointF(3, 0)), QPointF(3, 128));
    EXPECT_EQ(t.map(QPointF(3, 128)), QPointF(3, 0));
    const ZLPlacedImage placed = ZLImage::getCIImageWithNSImage(quadrants(40, 100));
    // Rows 0 to 100 map to 128 down to 28, so the image's extent starts at y = 28. The flip also
    // brings the lower left quadrant, blue, to the top.
    EXPECT_EQ(placed.extent, QRectF(0, 28, 40, 100));
    EXPECT_EQ(placed.image.pixelColor(5, 5).rgb(), QColor(Qt::blue).rgb());
}

TEST_F(ImageTest, ConversionsKeepSizeAndPixels) {
    EXPECT_EQ(ZLImage::getCGImageRefFromNSImage(QImage()), std::nullopt);
    const auto bitmap = ZLImage::getCGImageRefFromNSImage(quadrants(8, 6));
    ASSERT_TRUE(bitmap);
    const QImage back = ZLImage::getNSImageWithCGImageRef(*bitmap);
    EXPECT_EQ(back.size(), QSize(8, 6));
    // The last pixel of the last row tells a flipped or mirrored copy apart, and yellow would turn
    // cyan if red and blue were swapped.
    EXPECT_EQ(back.pixelColor(7, 5).rgb(), QColor(Qt::yellow).rgb());
}

}  // namespace
