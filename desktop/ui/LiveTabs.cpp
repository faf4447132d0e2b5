#include "desktop/ui/LiveTabs.h"

#include "desktop/ui/CameraController.h"
#include "desktop/ui/CameraView.h"
#include "desktop/ui/QuadController.h"
#include "desktop/ui/QuadView.h"
#include "desktop/ui/TabStatus.h"

namespace nimbrel {

void installLiveTabs() {
    HomeTabs::setPageFactory(HomeTabs::kCamera,
                             [](QWidget* parent) { return new CameraView(parent); });
    HomeTabs::setControllerLookup(HomeTabs::kCamera, []() -> TabStatusMixin* {
        return Controllers::find<CameraController>();
    });
    HomeTabs::setPageFactory(HomeTabs::kQuad, [](QWidget* parent) { return new QuadView(parent); });
    HomeTabs::setControllerLookup(
        HomeTabs::kQuad, []() -> TabStatusMixin* { return Controllers::find<QuadController>(); });
}

}  // namespace nimbrel
