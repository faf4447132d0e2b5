#pragma once
// The home window in the demo world as a user sees it, for the tests that drive it through the X
// server: run under Xvfb, without a window manager or under one (ZQ_WORLD_WM names it: the
// fixture starts it before the first window shows). The pointer and keys go through the X server
// (testbed/x11/xdrive.py); the window is judged on screenshots of the screen, region by region.
// Qt's warnings of a GL surface that cannot be drawn fail the test.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "HomeWorldFixture.h"
#include "macos/home/HomeListView.h"
#include "macos/home/MultiScreenPage.h"
#include "macos/home/ZQCameraCell.h"

namespace windowworld {

// Qt's warnings of a window that cannot draw its GL surface, counted while the window runs.
inline std::atomic<int> glWarnings{0};
inline QtMessageHandler previousHandler = nullptr;

inline void countGlWarnings(QtMsgType type, const QMessageLogContext& context,
                            const QString& text) {
    if (text.contains("makeCurrent") || text.contains("QRhiGles2") ||
        text.contains("non-opengl surface")) {
        ++glWarnings;
    }
    if (previousHandler) {
        previousHandler(type, context, text);
    }
}

}  // namespace windowworld

class WindowWorldFixture : public HomeWorldFixture {
  protected:
    void SetUp() override {
        HomeWorldFixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        // The quad tab shows the quad view's page, as main.cpp installs it.
        ZQHomeVC::setMultiScreenFactory(makeQuadScreenPage);
        windowworld::glWarnings = 0;
        windowworld::previousHandler = qInstallMessageHandler(windowworld::countGlWarnings);
        if (const char* wm = std::getenv("ZQ_WORLD_WM"); wm && *wm) {
            // The window manager is up before the first window shows.
            wm_.setProgram(QString::fromLocal8Bit(wm));
            wm_.setStandardOutputFile(QProcess::nullDevice());
            wm_.setStandardErrorFile(QProcess::nullDevice());
            wm_.start();
            ASSERT_TRUE(wm_.waitForStarted(30000)) << wm << " did not start";
            ASSERT_EQ(xdrive("wait-wm 60"), 0) << wm << " did not take the display";
        }
    }

    void TearDown() override {
        if (!IsSkipped()) {
            EXPECT_EQ(windowworld::glWarnings.load(), 0)
                << "Qt warned that a GL surface could not be drawn";
            qInstallMessageHandler(windowworld::previousHandler);
            ZQHomeVC::setMultiScreenFactory({});
        }
        HomeWorldFixture::TearDown();
        if (wm_.state() != QProcess::NotRunning) {
            wm_.terminate();
            if (!wm_.waitForFinished(10000)) {
                wm_.kill();
                wm_.waitForFinished(10000);
            }
        }
    }

    // The pointer and its button through the X server, as a user moves and presses them.
    static int xdrive(const std::string& args) {
        int status = -1;
        world::runTool(std::string(ZQ_PYTHON3) + " " + ZQ_SOURCE_DIR + "/testbed/x11/xdrive.py " +
                           args + " 2>&1",
                       &status);
        return status;
    }
    static void pointTo(const QWidget* widget, QPoint at) {
        const QPoint global = widget->mapToGlobal(at);
        xdrive("move " + std::to_string(global.x()) + " " + std::to_string(global.y()));
        settle(std::chrono::milliseconds(300));
    }
    // The whole window on the 1600 x 1000 screen, also inside a window manager's frame: once
    // the manager has framed and placed it, it is moved to the top left corner. The frame is
    // asked of the X server: Qt works out a frame's size once, and may do so before the manager
    // has sized its frame.
    void showWhole() {
        if (wm_.state() == QProcess::Running) {
            ASSERT_EQ(xdrive("wait-framed " + std::to_string(window_->winId()) + " 60"), 0)
                << "the window manager did not frame the window";
            settle(std::chrono::seconds(1));
        }
        ASSERT_TRUE(placeWindow()) << "the window is not on the screen whole";
    }

    // The whole window on the screen, its top left corner at the screen's.
    bool placeWindow() {
        const auto whole = [&] {
            const QRect frame = window_->frameGeometry();
            return frame.top() >= 0 && frame.left() >= 0 && frame.bottom() < 1000 &&
                   window_->geometry().height() == 900;
        };
        if (whole()) {
            return true;
        }
        window_->resize(1400, 900);
        window_->move(0, 0);
        if (!waitFor(whole, std::chrono::seconds(20))) {
            return false;
        }
        settle(std::chrono::seconds(1));
        return whole();
    }

    void clickOn(QWidget* widget) {
        EXPECT_TRUE(placeWindow())
            << "the window is at " << window_->geometry().x() << "," << window_->geometry().y()
            << " " << window_->geometry().width() << " x " << window_->geometry().height();
        // A card below the list's fold is scrolled to first, as a user scrolls to it.
        for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                scroll->ensureWidgetVisible(widget, 0, 0);
                settle(std::chrono::milliseconds(200));
                break;
            }
        }
        const QPoint global = widget->mapToGlobal(widget->rect().center());
        xdrive("click " + std::to_string(global.x()) + " " + std::to_string(global.y()));
        settle(std::chrono::milliseconds(300));
    }

    // What the screen shows where the widget is.
    static QImage onScreen(const QWidget* widget, QRect area = {}) {
        if (area.isNull()) {
            area = widget->rect();
        }
        const QPoint global = widget->mapToGlobal(area.topLeft());
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, global.x(), global.y(), area.width(), area.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    // The share of the picture's pixels near `colour`.
    static double share(const QImage& image, QColor colour, int tolerance = 24) {
        int hits = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                hits += near(image.pixelColor(x, y), colour, tolerance);
            }
        }
        return image.isNull() ? 0.0 : double(hits) / (image.width() * image.height());
    }

    // The share of pixels where the screen shows what the widget draws itself.
    static double drawnOnScreen(QWidget* widget, QRect area = {}) {
        if (area.isNull()) {
            area = widget->rect();
        }
        const QImage drawn =
            widget->grab(area).toImage().convertToFormat(QImage::Format_RGB32).scaled(area.size());
        const QImage shown = onScreen(widget, area);
        if (shown.size() != drawn.size()) {
            return 0.0;
        }
        int same = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                same += near(drawn.pixelColor(x, y), shown.pixelColor(x, y), 24);
            }
        }
        return double(same) / (drawn.width() * drawn.height());
    }

    // The share of the widget's own drawing that is neither its background nor close to it:
    // letters and icons.
    static double marks(QWidget* widget, QColor background) {
        const QImage drawn = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
        return 1.0 - share(drawn, background, 40);
    }

    bool showsBars(QWidget* view, const std::vector<QColor>& bars) const {
        const QImage shot = onScreen(view);
        for (int bar = 0; bar < kBars; ++bar) {
            if (!near(shot.pixelColor(barX(bar, shot.width()), shot.height() / 3),
                      bars[static_cast<size_t>(bar)], 16)) {
                return false;
            }
        }
        return true;
    }

    // The lines the simulated camera printed that start with `prefix` ("PTZ ", "KEY ", "MSG 270").
    std::vector<std::string> cameraLines(const std::string& did, const std::string& prefix) const {
        const std::filesystem::path log =
            std::filesystem::path(session_->world().facts().value("logs", std::string())) /
            ("camera-" + did + ".log");
        std::ifstream in(log);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(prefix, 0) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    ZQCameraCell* cardOf(const std::string& id) const {
        const int row = rowOf(id);
        return row < 0 ? nullptr : qobject_cast<ZQCameraCell*>(vc_->tableView()->viewAtRow(row));
    }

    // With ZQ_WORLD_SHOTS set, the whole screen is kept there at a failure.
    static void keepScreen(const std::string& name) {
        if (const char* folder = std::getenv("ZQ_WORLD_SHOTS")) {
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                QString::fromStdString(std::string(folder) + "/" + name + ".png"));
        }
    }

    QProcess wm_;
};
