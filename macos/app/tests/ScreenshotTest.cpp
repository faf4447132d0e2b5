// The login window on a real X server (Xvfb): grabbed from the screen into a PNG artefact in the
// build folder, which must show the window's white page with its green sign-in button, not a
// blank or single-coloured picture.
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <set>

#include "LoginFixture.h"
#include "macos/kit/KVRBAnswerButton.h"

namespace {

std::string g_output = std::string(ZQ_BINARY_DIR) + "/macos/app/tests/login-window.png";

class Screenshot : public LoginTest {};

TEST_F(Screenshot, TheLoginWindowIsDrawnAndSaved) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    start();
    vc_->AccountTextField()->setText("demo@example.com");
    ZQWindow* window = login_->window();
    window->move(20, 20);
    window->raise();
    ASSERT_TRUE(
        waitFor([window] { return window->windowHandle() && window->windowHandle()->isExposed(); },
                std::chrono::seconds(30)));
    settle(std::chrono::milliseconds(500));

    QScreen* screen = window->screen();
    ASSERT_NE(screen, nullptr);
    const QPixmap shot = screen->grabWindow(window->winId());
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(QString::fromStdString(g_output), "PNG"));

    const QImage image =
        QImage(QString::fromStdString(g_output)).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 300);
    std::set<QRgb> colours;
    int green = 0;
    int white = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = QColor::fromRgb(image.pixel(x, y));
            colours.insert(image.pixel(x, y));
            green += c.green() > 150 && c.red() > 80 && c.red() < 130 && c.blue() < 90;
            white += c.red() > 245 && c.green() > 245 && c.blue() > 245;
        }
    }
    EXPECT_GT(colours.size(), 20u) << "the picture is nearly blank";
    // The sign-in button is drawn in the main colour (0x68BF39) where the window put it.
    const QPoint button =
        vc_->loginBtn()->mapTo(window, vc_->loginBtn()->rect().center()) * shot.devicePixelRatio();
    const QColor middle = QColor::fromRgb(image.pixel(button.x(), button.y() - 12));
    EXPECT_NEAR(middle.red(), 0x68, 12) << middle.name().toStdString();
    EXPECT_NEAR(middle.green(), 0xBF, 12) << middle.name().toStdString();
    EXPECT_NEAR(middle.blue(), 0x39, 12) << middle.name().toStdString();
    EXPECT_GT(green, 200) << "no sign-in button in the picture";
    EXPECT_GT(white, image.width() * image.height() / 16) << "no white page in the picture";
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1) {
        g_output = argv[1];
    }
    return RUN_ALL_TESTS();
}
