/*
 * Turns the three cloud calls into typed network requests. Each one adds the parameters
 * SDCNetManager supplies and goes to NetManager with the caller's callback moved into a completion
 * of the same model type. The list call names only an API path, while the other two go to the host
 * passed in. Only the camera record call checks that host first, and it answers by itself when the
 * check fails.
 */
#include "macos/registry/DeviceCloudLink.h"

#include "macos/net/BaseNetManager.h"
#include "macos/net/NetManager.h"
#include "macos/net/NetPaths.h"
#include "macos/net/NetRequest.h"
#include "platform/dispatch/Dispatch.h"

void NetDeviceCloud::fetchDeviceList(ListDone complete) {
    UACNetRequest<DevicesModel> request(std::string(DeviceListApi),
                                        SDCNetManager::sharedInstance().basicParams());
    NetManager::shared().send(std::move(request),
                              NetManager::Completion<DevicesModel>(std::move(complete)));
}

void NetDeviceCloud::fetchDevConfig(const std::string& host, platform::Json data,
                                    SummaryDone complete) {
    DynamicUrlNetRequest<CamerasSummaryModel> request(
        host, std::string(DevConfigApi),
        SDCNetManager::sharedInstance().basicParams(std::move(data)));
    NetManager::shared().send(std::move(request),
                              NetManager::Completion<CamerasSummaryModel>(std::move(complete)));
}

void NetDeviceCloud::fetchCamerasInfos(const std::string& host, platform::Json data,
                                       InfosDone complete) {
    if (!isHttpsAddress(host)) {
        // Queuing the failure keeps the callback out of this call, so the caller sees the same
        // order as with a network reply.
        platform::dispatch::mainQueue().async([complete = std::move(complete)] {
            complete(std::nullopt, SDCNetManager::sharedInstance().noSuchDeviceError());
        });
        return;
    }
    DeviceNetRequest<CamerasModel> request(
        host, std::string(FetchInfosApi),
        SDCNetManager::sharedInstance().basicParams(std::move(data)));
    NetManager::shared().send(std::move(request),
                              NetManager::Completion<CamerasModel>(std::move(complete)));
}
