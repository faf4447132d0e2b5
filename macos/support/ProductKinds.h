#pragma once
// The product kinds of the camera models the cloud service sells, in one table: each kind's
// name text, the model codes the devices report (`deviceMode`), the product-name codes of the
// models (`prodName`) with the custom type the display helpers give them, the device kind the
// registry lists such a device under, and the group of pairing tips that fits it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "macos/support/DevicesManagerLink.h"

// The product kinds, in table order.
enum class ProductNameType : int {
    ptz360,
    indoor,
    outdoor,
    outdoorPtz,
    stationBattery,
    singleBattery,
    gardenLight,
    doorbell,
    batteryDoorbell,
    feeder,
    gateway,
};

// Which pairing tips a product kind is given.
enum class PairingGroup {
    singleBattery,    // a battery camera that pairs on its own
    wiredDoorbell,    // the doorbell on the bell wires
    batteryDoorbell,  // the battery doorbell
    gateway,          // the base station
    station,          // a battery camera that pairs through the base station (keys "_w_single")
    outdoor,          // a mains-powered outdoor camera with its own Wi-Fi antenna (keys "_w")
    indoor,           // every other mains-powered model
};

struct ProductKindRow {
    ProductNameType kind;
    const char* name;                     // the kind's text, also its display text
    std::vector<std::string> modelCodes;  // `deviceMode` codes of its models
    // `prodName` codes: a two-character code matches a name's first two characters, a longer
    // one the whole name; `oneLetter` (when set) any name that begins with it.
    std::vector<std::string> productCodes;
    char oneLetter;
    std::uint64_t customType;  // the display helpers' custom type; 0 for none
    DeviceModeType deviceKind;
    PairingGroup group;
};

// The table, in the order of `ProductNameType`.
const std::vector<ProductKindRow>& productKindTable();
const ProductKindRow& productKindRow(ProductNameType kind);
// The kind a text names exactly; none for any other text.
std::optional<ProductNameType> productNameTypeFromString(std::string_view name);
// The kind of a model code; none for an unknown one.
std::optional<ProductNameType> productNameTypeFromModel(std::string_view modelCode);
std::string ProductNameString(ProductNameType kind);
// The model code a device without one (or with an unknown one) counts as.
inline constexpr const char* kDefaultDeviceModel = "QI1";
