/*
 * Maps diagnosis tasks to and from JSON. Service and list records use field lists, while the task
 * record is written by hand because its connection type travels as text and its progress stays
 * out.
 */
#include "macos/device/DiagnoseTasksModel.h"

#include "macos/device/RecordIO.h"

// clang-format off
#define ZQ_DIAGNOSE_SERVICE_FIELDS(X) \
    X(serviceUrl) X(requestAcc)
// clang-format on
// clang-format off
#define ZQ_DIAGNOSE_TASKS_FIELDS(X) \
    X(diagnoseServices)
// clang-format on

ZQ_RECORD_IO(DiagnoseServiceModel, ZQ_DIAGNOSE_SERVICE_FIELDS)
ZQ_RECORD_IO(DiagnoseTasksModel, ZQ_DIAGNOSE_TASKS_FIELDS)

std::optional<DiagnoseConnectType> diagnoseConnectTypeFromText(std::string_view text) {
    if (text == "http") {
        return DiagnoseConnectType::http;
    }
    if (text == "wss") {
        return DiagnoseConnectType::websocket;
    }
    return std::nullopt;
}

// Everything but websocket maps to "http", so each enum value has a text that
// diagnoseConnectTypeFromText() reads back.
std::string_view diagnoseConnectTypeText(DiagnoseConnectType type) {
    return type == DiagnoseConnectType::websocket ? "wss" : "http";
}

void from_json(const platform::Json& j, DiagnoseTaskModel& r) {
    platform::read(j, "serviceName", r.serviceName);
    platform::read(j, "countries", r.countries);
    // The text is read into a local first, so an unknown word such as "tcp" leaves `connectType`
    // as it was, http in a new record.
    if (std::string text; platform::read(j, "connectType", text)) {
        if (const auto type = diagnoseConnectTypeFromText(text)) {
            r.connectType = *type;
        }
    }
    platform::read(j, "services", r.services);
}

void to_json(platform::Json& j, const DiagnoseTaskModel& r) {
    platform::write(j, "serviceName", r.serviceName);
    platform::write(j, "countries", r.countries);
    platform::write(j, "connectType", std::string(diagnoseConnectTypeText(r.connectType)));
    platform::write(j, "services", r.services);
}
