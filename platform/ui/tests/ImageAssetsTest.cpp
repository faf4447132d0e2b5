/*
 * Checks which image names are found under a resources root, which are refused, and that a change
 * of root takes effect. The fixture points the shared Resources root at a folder in a temporary
 * directory and puts the earlier root back afterwards. The tests write small images, mostly of
 * distinct sizes, so the size that comes back tells which file was read.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "QtApp.h"
#include "platform/ui/ImageAssets.h"
#include "platform/ui/Resources.h"

using platform::ui::ImageAssets;
using platform::ui::Resources;

namespace {

class ImageAssetsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        qtApp();
        ASSERT_TRUE(dir.isValid());
        root = std::filesystem::path(dir.path().toStdString()) / "resources";
        std::filesystem::create_directories(root / "images" / "icons");
        // The root and the image cache are shared between tests, so the old root is kept for
        // TearDown and the cache is emptied on both sides of a test.
        previous = Resources::root();
        Resources::setRoot(root);
        ImageAssets::clearCache();
    }
    void TearDown() override {
        Resources::setRoot(previous);
        ImageAssets::clearCache();
    }

    void savePng(const std::filesystem::path& path, QSize size, QColor color) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(color);
        ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
    }

    QTemporaryDir dir;
    std::filesystem::path root, previous;
};

}  // namespace

TEST_F(ImageAssetsTest, FindsImagesByName) {
    savePng(root / "images" / "logo.png", {8, 6}, Qt::red);
    savePng(root / "images" / "icons" / "back.png", {4, 4}, Qt::green);
    savePng(root / "images" / "retina@2x.png", {20, 20}, Qt::blue);
    savePng(root / "top.png", {3, 3}, Qt::black);
    savePng(root / "images" / "photo.jpg", {5, 5}, Qt::white);  // named with its extension
    std::ofstream(root / "images" / "vector.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="12">)"
           R"(<rect width="16" height="12" fill="#ff0000"/></svg>)";

    struct Case {
        const char* name;
        QSize size;
        qreal ratio;
    };
    // The retina case asks for the plain name and is served by the @2x file: its size stays 20 by
    // 20 device pixels while the ratio becomes 2.
    for (const Case& c :
         {Case{"logo", {8, 6}, 1.0}, Case{"logo.png", {8, 6}, 1.0}, Case{"icons/back", {4, 4}, 1.0},
          Case{"retina", {20, 20}, 2.0}, Case{"top", {3, 3}, 1.0}, Case{"vector", {16, 12}, 1.0}}) {
        const QImage image = ImageAssets::image(c.name);
        ASSERT_FALSE(image.isNull()) << c.name;
        EXPECT_EQ(image.size(), c.size) << c.name;
        EXPECT_EQ(image.devicePixelRatio(), c.ratio) << c.name;
    }
    EXPECT_EQ(QColor(ImageAssets::image("logo").pixel(0, 0)), QColor(Qt::red));
    EXPECT_EQ(QColor(ImageAssets::image("vector").pixel(8, 6)), QColor(Qt::red));
    EXPECT_FALSE(ImageAssets::pixmap("logo").isNull());
    EXPECT_FALSE(ImageAssets::icon("logo").isNull());
}

TEST_F(ImageAssetsTest, UnknownOrUnsafeNamesGiveNullImages) {
    // A real image just outside the resources folder that a crafted name could reach.
    savePng(root.parent_path() / "outside.png", {2, 2}, Qt::red);
    savePng(root / "images" / "ok.png", {2, 2}, Qt::red);
    std::ofstream(root / "images" / "broken.png") << "not a png";
    // Starting at the root, ../outside leads to the real PNG saved above; starting at images,
    // ../../outside does. The name broken matches a file, but one that cannot be decoded.
    for (const char* name : {"", "missing", "../outside", "../../outside", "images/../../outside",
                             "/etc/passwd", "./ok", "icons//ok", "ok/", "..", "broken"}) {
        EXPECT_TRUE(ImageAssets::image(name).isNull()) << '"' << name << '"';
    }
    EXPECT_FALSE(ImageAssets::image("ok").isNull());
    // The explicit length 7 keeps the NUL and the ../x behind it in the view; built from the bare
    // literal, the view would end after ok.
    EXPECT_FALSE(Resources::isSafeName(std::string_view("ok\0../x", 7)));
}

TEST_F(ImageAssetsTest, AnotherRootNeverServesTheOldImages) {
    savePng(root / "images" / "logo.png", {8, 6}, Qt::red);
    EXPECT_EQ(ImageAssets::image("logo").size(), QSize(8, 6));
    const auto other = root.parent_path() / "other";
    std::filesystem::create_directories(other);
    savePng(other / "logo.png", {2, 2}, Qt::blue);
    // The cache is not cleared here: logo was just loaded from the first root, so a size of 2 by 2
    // proves that the lookup follows the new root.
    Resources::setRoot(other);
    EXPECT_EQ(ImageAssets::image("logo").size(), QSize(2, 2));
}
