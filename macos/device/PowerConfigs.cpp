#include "macos/device/PowerConfigs.h"

#include "macos/device/RecordIO.h"

#define ZQ_BATTERY_FIELDS(X) X(capacity) X(charge) X(quantity)
#define ZQ_AUTO_HIBERNATE_FIELDS(X) X(enable) X(timePolicies)
#define ZQ_HIBERNATE_FIELDS(X) X(enable)

ZQ_DEVICE_RECORD_IO(BatteryConfig, ZQ_BATTERY_FIELDS)
ZQ_DEVICE_RECORD_IO(AutoHibernateConfig, ZQ_AUTO_HIBERNATE_FIELDS)
ZQ_DEVICE_RECORD_IO(HibernateConfig, ZQ_HIBERNATE_FIELDS)

bool HibernateConfig::isOn() const {
    return enable == "0";
}
