/*
 * Lets a test decide when, in what order and with what result an answer reaches the pane.
 * Calendar, day-list and order requests go to the back of their deques with their arguments and
 * completion. Nothing here calls or removes those entries, so the test runs `done` itself and pops
 * what it has dealt with. The camera lookups answer at once from maps the test fills beforehand.
 */
#pragma once
// A facade link the pane tests answer by hand: every request waits in a list until the test
// completes it; camera names, zones, kinds and plans come from tables.

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "macos/alerts/AlertsDataLink.h"

struct ScriptedAlertsData : AlertsDataLink {
    struct CalendarCall {
        std::string deviceId;
        CalendarDone done;
    };
    struct ListCall {
        std::string deviceId, cdate;
        std::int64_t limit, isToday, isTodayFirst, ctime;
        AlarmListDone done;
    };
    struct OrdersCall {
        bool refresh;
        std::string masterUid;
        std::int64_t supportDevType;
        std::vector<std::string> status;
        OrdersDone done;
    };

    // An unknown id yields an empty name, and operator[] leaves that empty entry in the table.
    std::string getCameraName(const std::string& id) override { return names[id]; }
    // Checked with count() first, so an unlisted camera gets "480" and not an empty string.
    std::string getCameraTzvalue(const std::string& id) override {
        return tz.count(id) ? tz[id] : "480";
    }
    std::string cameraType(const std::string& id) override {
        return types.count(id) ? types[id] : "1";
    }
    // An unlisted camera has no valid plan: operator[] inserts false.
    bool CameraPlanIsVaild(const std::string& id) override { return plans[id]; }
    void getAlarmsCalendar(const std::string& id, CalendarDone done) override {
        calendars.push_back({id, std::move(done)});
    }
    void getAlarmList(const std::string& id, const std::string& cdate, std::int64_t limit,
                      std::int64_t isToday, std::int64_t isTodayFirst, std::int64_t ctime,
                      AlarmListDone done) override {
        lists.push_back({id, cdate, limit, isToday, isTodayFirst, ctime, std::move(done)});
    }
    // Not queued: `done` runs before this call returns, with an empty list.
    void loadAlerts(AlertsDone done) override { done(std::vector<AlarmModel>{}, std::nullopt); }
    void fetchOrderList_ex(bool refresh, const std::string& masterUid, std::int64_t supportDevType,
                           std::vector<std::string> status, OrdersDone done) override {
        orders.push_back({refresh, masterUid, supportDevType, std::move(status), std::move(done)});
    }

    std::map<std::string, std::string> names, tz, types;
    std::map<std::string, bool> plans;
    std::deque<CalendarCall> calendars;
    std::deque<ListCall> lists;
    std::deque<OrdersCall> orders;
};
