#pragma once
// A network diagnosis as a list of tasks: each names a service, the countries it concerns, the
// kind of connection to test and the addresses to try, and carries the program's progress.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

enum class DiagnoseConnectType { http, websocket };
// "http" and "wss"; none for any other text.
std::optional<DiagnoseConnectType> diagnoseConnectTypeFromText(std::string_view text);
std::string_view diagnoseConnectTypeText(DiagnoseConnectType type);

// The program's own progress of a task; never read from a reply.
enum class DiagnoseStatus { waiting, diagnosing, attention, successed, failed };

struct DiagnoseServiceModel : ResultModel {
    std::string serviceUrl;
    bool requestAcc = false;
};

struct DiagnoseTaskModel : ResultModel {
    std::string serviceName;
    std::string countries;
    DiagnoseConnectType connectType = DiagnoseConnectType::http;
    std::vector<DiagnoseServiceModel> services;
    DiagnoseStatus status = DiagnoseStatus::waiting;
};

struct DiagnoseTasksModel : ResultModel {
    std::vector<DiagnoseTaskModel> diagnoseServices;
};

void from_json(const platform::Json& j, DiagnoseServiceModel& r);
void to_json(platform::Json& j, const DiagnoseServiceModel& r);
// `status` is neither read nor written: it belongs to the running diagnosis.
void from_json(const platform::Json& j, DiagnoseTaskModel& r);
void to_json(platform::Json& j, const DiagnoseTaskModel& r);
void from_json(const platform::Json& j, DiagnoseTasksModel& r);
void to_json(platform::Json& j, const DiagnoseTasksModel& r);
