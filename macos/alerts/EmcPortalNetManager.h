#pragma once
// The client of the event portal, which answers for every camera of the account at once. Its
// address is the endpoint table's event-portal entry, read when the request is sent. Every
// completion runs exactly once, on the main queue.

#include <string>

#include "macos/alerts/AlarmModel.h"
#include "macos/alerts/SystemMsgModel.h"
#include "macos/net/BaseNetManager.h"
#include "macos/net/NetManager.h"

class EmcPortalNetManager : public BaseNetManager {
  public:
    template <class R>
    using Completion = NetManager::Completion<R>;

    static EmcPortalNetManager& shared();

    virtual void fetchSystemMessageStatus(Completion<SystemMsgStatusModel> complete) const;
    virtual void fetchSystemMessageList(Completion<SystemMsgListModel> complete) const;
    virtual void fetchAlarmsSummary(Completion<AlarmsModel> complete) const;
    // `params` goes out unchanged as the body's data.
    virtual void fetchAlarmsSurvey(platform::Json params, Completion<AlarmsModel> complete) const;
    virtual void systemMessageGotone(const std::string& msgid,
                                     Completion<SysMsgGoModel> complete) const;

  private:
    template <class R>
    void post(const char* path, platform::Json data, Completion<R> complete) const;
};
