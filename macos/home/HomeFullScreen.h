#pragma once
// The home window's two full-screen levels: the window's own full screen, and the side bar and
// list columns collapsed so the player column fills the window. The full-screen buttons and Esc
// drive both through one state machine; the window's own control drives the first level and the
// machine keeps the second in step.

struct HomeFullScreen {
    bool isWindowFull = false;          // entering or in the window's full screen
    bool isPlayerFull = false;          // the columns are collapsed
    bool isNeedQuitFullWindow = false;  // the button started the window's full screen
    bool isFullScreenMode = false;      // between did-enter and did-exit

    enum class Button {
        Nothing,       // a combination outside the table
        ToggleWindow,  // toggle the window's full screen, then apply the state
        Apply,         // apply the state (collapse or restore the columns)
    };
    // A press of a full-screen button (or Esc while the window is full).
    Button button();
    void willEnter() { isWindowFull = true; }
    void didEnter() { isFullScreenMode = true; }
    // Returns whether the columns were collapsed (their icons flip back).
    bool willExit();
    void didExit();
};
