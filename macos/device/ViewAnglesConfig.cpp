#include "macos/device/ViewAnglesConfig.h"

#include "macos/device/RecordIO.h"

#define ZQ_VIEW_ANGLE_FIELDS(X) X(viewAngle) X(url) X(name)
#define ZQ_VIEW_ANGLES_CONFIG_FIELDS(X) X(viewAngles)

ZQ_DEVICE_RECORD_IO(ViewAngle, ZQ_VIEW_ANGLE_FIELDS)
ZQ_DEVICE_RECORD_IO(ViewAnglesConfig, ZQ_VIEW_ANGLES_CONFIG_FIELDS)
