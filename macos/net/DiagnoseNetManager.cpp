/*
 * Sends the check through the shared NetManager rather than this object's own inherited client.
 * The address goes in as the host with an empty path, and the reply is reduced to an optional
 * error.
 */
#include "macos/net/DiagnoseNetManager.h"

#include "macos/net/NetManager.h"
#include "macos/net/NetRequest.h"

void from_json(const platform::Json& j, DiagnoseModel& r) {
    platform::read(j, "service", r.service);
    platform::read(j, "ok", r.ok);
}

DiagnoseNetManager& DiagnoseNetManager::shared() {
    static DiagnoseNetManager instance;
    return instance;
}

void DiagnoseNetManager::diagnoseUrl(const std::string& urlString,
                                     std::function<void(std::optional<ErrorModel>)> complete) {
    NetManager::shared().send(DiagnoseNetRequest<ResultModel>(urlString, ""),
                              NetManager::ErrorCompletion(std::move(complete)));
}
