#include "macos/device/ViewAnglesConfig.h"

#include "macos/device/RecordIO.h"

// clang-format off
#define ZQ_VIEW_ANGLE_FIELDS(X) \
    X(viewAngle) X(url) X(name)
// clang-format on
// clang-format off
#define ZQ_VIEW_ANGLES_CONFIG_FIELDS(X) \
    X(viewAngles)
// clang-format on

ZQ_RECORD_IO(ViewAngle, ZQ_VIEW_ANGLE_FIELDS)
ZQ_RECORD_IO(ViewAnglesConfig, ZQ_VIEW_ANGLES_CONFIG_FIELDS)
