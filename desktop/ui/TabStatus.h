// What the home frame asks of the controller of a tab page: to reset its live work when the
// user leaves the tab, and to load again what it shows when the user comes back to it. Tab
// pages register themselves here when they are built; a tab whose page was never built has no
// entry and is skipped.
#pragma once

#include <QWidget>
#include <functional>

namespace nimbrel {

class TabStatusMixin {
  public:
    virtual ~TabStatusMixin() = default;
    // Leaving the tab: stop what plays, close what is open.
    virtual void reset() {}
    // Entering the tab again (the alerts tab loads its survey again).
    virtual void onEnter() {}
};

class HomeTabs {
  public:
    static constexpr int kCamera = 0;
    static constexpr int kQuad = 1;
    static constexpr int kAlert = 2;
    static constexpr int kCount = 3;

    // The page of tab `index`, built when the home frame opens. Until a tab has its own page
    // it shows an empty view with the tab's title.
    using PageFactory = std::function<QWidget*(QWidget* parent)>;
    static void setPageFactory(int index, PageFactory factory);
    static const PageFactory& pageFactory(int index);

    // The controller of tab `index` while one exists (registered by its page).
    using ControllerLookup = std::function<TabStatusMixin*()>;
    static void setControllerLookup(int index, ControllerLookup lookup);
    static TabStatusMixin* controller(int index);
};

}  // namespace nimbrel
