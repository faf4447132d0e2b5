#pragma once
// The quad page as the home window drives it: it plays a group's cameras in four tiles, opens
// the group editor, and goes full screen through the window's action. The program's quad page
// comes through a factory that main.cpp installs (ZQHomeVC::setMultiScreenFactory); without one
// the window shows an empty stand-in page.

#include <QSizeF>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "macos/quad/QuadTableModel.h"

class MultiScreenPage {
  public:
    virtual ~MultiScreenPage() = default;
    virtual QWidget* view() = 0;
    virtual void playWithCameraList(const std::vector<singleCameraModel>& cameras,
                                    const std::string& groupID) = 0;
    virtual void showAddGroupView() = 0;
    virtual void stopAll() = 0;
    virtual void setFullAction(std::function<void()> action) = 0;
    virtual void updateFullscreenIcon() = 0;
    virtual void playerFullscreenModel(bool full) = 0;
    virtual void updateVCLayout(QSizeF size) = 0;
};

using MultiScreenFactory = std::function<std::unique_ptr<MultiScreenPage>()>;

// The page shown while no quad page is installed: a dark area that plays nothing.
std::unique_ptr<MultiScreenPage> makeEmptyMultiScreenPage();
// The quad view's page of four live tiles (MultiScreenVC), which the program installs.
std::unique_ptr<MultiScreenPage> makeQuadScreenPage();
