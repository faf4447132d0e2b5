// Plugs the camera tab and the quad tab into the home frame.
#pragma once

namespace nimbrel {

void installLiveTabs();

}  // namespace nimbrel
