#include "macos/device/PowerConfigs.h"

#include "macos/device/RecordIO.h"

// clang-format off
#define ZQ_BATTERY_FIELDS(X) \
    X(capacity) X(charge) X(quantity)
// clang-format on
// clang-format off
#define ZQ_AUTO_HIBERNATE_FIELDS(X) \
    X(enable) X(timePolicies)
// clang-format on
// clang-format off
#define ZQ_HIBERNATE_FIELDS(X) \
    X(enable)
// clang-format on

ZQ_RECORD_IO(BatteryConfig, ZQ_BATTERY_FIELDS)
ZQ_RECORD_IO(AutoHibernateConfig, ZQ_AUTO_HIBERNATE_FIELDS)
ZQ_RECORD_IO(HibernateConfig, ZQ_HIBERNATE_FIELDS)

bool HibernateConfig::isOn() const {
    return enable == "0";
}
