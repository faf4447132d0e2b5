/*
 * Works out what a full-screen press or a window transition does to the stored flags, and tells
 * the caller through the returned Button which action to carry out.
 */
#include "macos/home/HomeFullScreen.h"

HomeFullScreen::Button HomeFullScreen::button() {
    if (!isPlayerFull && !isWindowFull) {
        isNeedQuitFullWindow = isPlayerFull = isWindowFull = true;
        return Button::ToggleWindow;
    }
    if (isNeedQuitFullWindow) {
        isNeedQuitFullWindow = isPlayerFull = isWindowFull = false;
        return Button::ToggleWindow;
    }
    // Here the window's own control entered full screen, so presses flip only the columns.
    if (isWindowFull && isPlayerFull) {
        isPlayerFull = false;
        return Button::Apply;
    }
    if (isWindowFull) {
        isPlayerFull = true;
        return Button::Apply;
    }
    return Button::Nothing;
}

bool HomeFullScreen::willExit() {
    const bool wasCollapsed = isPlayerFull;
    isNeedQuitFullWindow = false;
    return wasCollapsed;
}

void HomeFullScreen::didExit() {
    isFullScreenMode = false;
    isWindowFull = false;
    isPlayerFull = false;
}
