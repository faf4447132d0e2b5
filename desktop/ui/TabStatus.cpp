/*
 * Holds two process-wide tables indexed by tab number, one of page factories and one of controller
 * lookups; setters ignore an index outside the range, and getters answer it with an empty function
 * or null.
 */
#include "desktop/ui/TabStatus.h"

#include <array>

namespace nimbrel {

namespace {

std::array<HomeTabs::PageFactory, HomeTabs::kCount>& factories() {
    static std::array<HomeTabs::PageFactory, HomeTabs::kCount> list;
    return list;
}

std::array<HomeTabs::ControllerLookup, HomeTabs::kCount>& lookups() {
    static std::array<HomeTabs::ControllerLookup, HomeTabs::kCount> list;
    return list;
}

bool valid(int index) {
    return index >= 0 && index < HomeTabs::kCount;
}

}  // namespace

void HomeTabs::setPageFactory(int index, PageFactory factory) {
    if (valid(index)) {
        factories()[static_cast<size_t>(index)] = std::move(factory);
    }
}

const HomeTabs::PageFactory& HomeTabs::pageFactory(int index) {
    // Static because the caller receives a reference.
    static const PageFactory none;
    return valid(index) ? factories()[static_cast<size_t>(index)] : none;
}

void HomeTabs::setControllerLookup(int index, ControllerLookup lookup) {
    if (valid(index)) {
        lookups()[static_cast<size_t>(index)] = std::move(lookup);
    }
}

TabStatusMixin* HomeTabs::controller(int index) {
    // The range test must come first, as it guards the indexing; a tab without a registered lookup
    // also gives null.
    if (!valid(index) || !lookups()[static_cast<size_t>(index)]) {
        return nullptr;
    }
    return lookups()[static_cast<size_t>(index)]();
}

}  // namespace nimbrel
