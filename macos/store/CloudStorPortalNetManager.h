#pragma once
// The client of a device's cloud-recording service and of a camera's own memory-card recording
// service on the local network: recording lists, recording calendars and deletions.
//
// Cloud forms go to the device's cloud-recording address: the registry's service addresses of
// the device, or (only when the registry has none for it) the address the account's kept order
// list gives; the path carries the device kind for kinds 5 and 6. Local forms go to the camera
// itself (a battery camera: its base station) over plain http, and only to that device's own
// private-range or link-local address (`localIp` of its network settings): the body carries the
// device's access key, so it never leaves for another host, is never passed on by a redirect, and
// carries no account credentials.
//
// A device without a usable host completes with -1 "camera info error" and nothing is sent.
// Every completion runs exactly once, on the main queue, never inside the call. The client keeps
// nothing between calls.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "macos/net/BaseNetManager.h"
#include "macos/store/RecordingRecords.h"
#include "macos/support/ErrorModel.h"

class CloudStorPortalNetManager : public BaseNetManager {
  public:
    template <class R>
    using Complete = std::function<void(std::optional<R>, std::optional<ErrorModel>)>;
    using ErrorComplete = std::function<void(std::optional<ErrorModel>)>;
    using AccessKey = std::optional<std::string>;

    static CloudStorPortalNetManager& shared();

    void getVideoList(const std::string& deviceId, const AccessKey& acessKey, double dayStartTs,
                      double dayEndTs, Complete<CloudStorageGroupModel> complete);
    // The recordings of a device as its master account `masterUid` sees them.
    void getVideoList_ex(const std::string& masterUid, const std::string& deviceId,
                         const AccessKey& acessKey, double dayStartTs, double dayEndTs,
                         Complete<CloudStorageGroupModel> complete);
    // `localAddress` goes with the request as its "proxy" query.
    void getLocalVideoList(const std::string& deviceId, const AccessKey& acessKey,
                           double dayStartTs, double dayEndTs, const std::string& localAddress,
                           Complete<CloudStorageGroupModel> complete);
    void getGroupVideoCalendar(const std::string& deviceId, const AccessKey& acessKey,
                               Complete<GroupCalendarModel> complete);
    void getGroupVideoCalendar_ex(const std::string& masterUid, const std::string& deviceId,
                                  const AccessKey& acessKey, Complete<GroupCalendarModel> complete);
    void getLocalGroupVideoCalendar(const std::string& deviceId, const AccessKey& acessKey,
                                    Complete<GroupCalendarModel> complete);
    void deleteVideoList(const std::string& deviceId, const AccessKey& acessKey,
                         const CloudStorageDeleModel& start, const CloudStorageDeleModel& end,
                         const CloudStorageDeleRealDayModel& relDays, ErrorComplete complete);
    void deleteLocalVideoList(const std::string& deviceId, const AccessKey& acessKey,
                              const CloudStorageDeleModel& start, const CloudStorageDeleModel& end,
                              const CloudStorageDeleRealDayModel& relDays, ErrorComplete complete);
    void deleteBatteryCamLocalVideoList(
        const std::string& deviceId, const AccessKey& acessKey,
        const std::optional<std::vector<BatteryCamDeleModel>>& deleteList, ErrorComplete complete);

    // The choices the operations make, read afresh at each call.
    // The device's time-zone value: its time settings' (an empty one too), else the kept order
    // list's, else "480".
    std::string tzValue(const std::string& deviceId) const;
    std::optional<std::string> cloudHost(const std::string& deviceId) const;
    std::optional<std::string> localHost(const std::string& deviceId) const;

  private:
    CloudStorPortalNetManager() = default;
};

// True for a plain-http URL whose host is a literal IPv4 or IPv6 address in a private range
// (10/8, 172.16/12, 192.168/16, fc00::/7) or link-local (169.254/16, fe80::/10) and equals one
// of `addresses` (compared as addresses); no user part.
bool isLocalDeviceUrl(const std::string& url, const std::vector<std::string>& addresses);
