/*
 * Keeps the product kinds in one table and answers lookups on it by kind, by name text or by model
 * code. The lookup by kind is a plain index, so the rows must stand in enum order; the two text
 * lookups scan from the top and return the first match. Nothing changes the table once it is
 * built.
 */
#include "macos/support/ProductKinds.h"

#include <algorithm>

const std::vector<ProductKindRow>& productKindTable() {
    using K = ProductNameType;
    using G = PairingGroup;
    using D = DeviceModeType;
    // Built on the first call and kept until the program ends, so references to its rows stay
    // valid. A new kind needs its row at the position of its enum value.
    static const std::vector<ProductKindRow> rows = {
        {K::ptz360,
         "PTZ360",
         {"QP1", "QP2"},
         {"PT", "P1", "P2", "PTZ360"},
         0,
         1,
         D::ipc,
         G::indoor},
        {K::indoor, "INDOOR", {"QI1", "QI2"}, {"IP", "I1", "INDOOR"}, 0, 2, D::ipc, G::indoor},
        {K::outdoor, "OUTDOOR", {"QO1"}, {"OD", "O1", "OUTDOOR"}, 0, 3, D::ipc, G::outdoor},
        {K::outdoorPtz,
         "OUTDOORPTZ",
         {"QO2"},
         {"OP", "O2", "OUTDOORPTZ"},
         0,
         4,
         D::ipc,
         G::outdoor},
        {K::stationBattery,
         "BATTERY",
         {"QB1", "QB2"},
         {"BT", "B1", "BC", "BATTERY"},
         0,
         5,
         D::stationBattery,
         G::station},
        {K::singleBattery, "SINGLEBATTERY", {"QS1"}, {}, 0, 0, D::battery, G::singleBattery},
        {K::gardenLight, "LIGHT", {"QL1"}, {"GL", "LIGHT"}, 0, 10, D::ipc, G::indoor},
        {K::doorbell, "DOORBELL", {"QD1"}, {"DB", "DOORBELL"}, 'D', 11, D::ipc, G::wiredDoorbell},
        {K::batteryDoorbell,
         "BATTERYDOORBELL",
         {"QD2"},
         {},
         0,
         0,
         D::batteryDoorbell,
         G::batteryDoorbell},
        {K::feeder, "FEEDER", {"QF1"}, {"PF", "FD", "FEEDER"}, 0, 12, D::ipc, G::indoor},
        {K::gateway, "GATEWAY", {"QG1"}, {}, 0, 0, D::gateway, G::gateway},
    };
    return rows;
}

const ProductKindRow& productKindRow(ProductNameType kind) {
    // feeder has the value 9 and gives the tenth row; a value past the last row, such as 11 cast
    // to the enum, makes at() throw std::out_of_range.
    return productKindTable().at(static_cast<std::size_t>(kind));
}

std::optional<ProductNameType> productNameTypeFromString(std::string_view name) {
    for (const auto& row : productKindTable()) {
        if (name == row.name) {
            return row.kind;
        }
    }
    return std::nullopt;
}

std::optional<ProductNameType> productNameTypeFromModel(std::string_view modelCode) {
    for (const auto& row : productKindTable()) {
        // Codes match whole and case-sensitively: "QI2" gives indoor, "qi2" gives none.
        if (std::find(row.modelCodes.begin(), row.modelCodes.end(), modelCode) !=
            row.modelCodes.end()) {
            return row.kind;
        }
    }
    return std::nullopt;
}

std::string ProductNameString(ProductNameType kind) {
    return productKindRow(kind).name;
}
