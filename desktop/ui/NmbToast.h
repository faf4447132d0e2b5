// One-line message bars at the bottom of the window. Bars queue: each slides in over a second,
// stays three seconds and slides out, and the next waits until the one before has gone, so no
// message is lost. The user can swipe a bar away.
#pragma once

#include <deque>
#include <string>

namespace nimbrel {

class NmbToast {
  public:
    // Returns at once; the bar shows when the ones before it have gone.
    static void showTip(const std::string& message);
    // The message on screen now ("" when none), and those still waiting.
    static std::string shown();
    static std::deque<std::string> waiting();
    // Drops every bar (the window is going away, or a test starts afresh).
    static void clear();
};

}  // namespace nimbrel
