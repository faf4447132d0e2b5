// Alarms raised by the cameras, and the days on which a device raised any.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/core/Observable.h"
#include "desktop/core/RecordIo.h"

namespace nimbrel {

// One media entry of an alarm: a clip ("video") or a picture ("original", ...).
struct Avs {
    std::string tags = "null";
    std::string url = "null";

    NIMBREL_RECORD(Avs)
    template <class Self, class IO>
    static void fields(Self& self, IO& io) {
        io.text("tags", self.tags);
        io.text("url", self.url);
    }
};

// One recognition result.
struct Cognitive {
    std::string value = "null";
    std::string confidence = "null";
    std::string type = "null";

    NIMBREL_RECORD(Cognitive)
    template <class Self, class IO>
    static void fields(Self& self, IO& io) {
        io.text("value", self.value);
        io.text("confidence", self.confidence);
        io.text("type", self.type);
    }
};

// The alarm types the service sends. A motion-and-sound alarm counts as both.
namespace alarm_type {
inline constexpr std::string_view motion = "5010";
inline constexpr std::string_view sound = "5012";
inline constexpr std::string_view motionAndSound = "5013";
inline constexpr std::string_view antiRemoval = "4030";
inline constexpr std::string_view visitorCall = "6010";
// Not a type: the cognitive type of an alarm that saw a person.
inline constexpr std::string_view humanoid = "humanoid";
}  // namespace alarm_type

// One alarm. `selected` is the alert editor's mark, not a JSON member.
struct Alarms {
    std::optional<std::vector<Avs>> avs;
    std::optional<std::vector<Avs>> images;
    std::optional<std::vector<Cognitive>> cognitives;
    std::string ctime = "null";
    std::string type = "null";
    std::string cts = "null";
    std::string cdate = "null";
    std::string ats = "null";
    std::optional<std::string> did;
    std::string expire = "null";
    std::string dur = "null";
    std::string expireAt = "null";
    std::string triggerSource = "null";
    Observable<bool> selected{false};

    bool isHuman() const;
    bool isMotion() const;
    bool isSound() const;
    bool isAntiRemoval() const;
    bool isVisitorCall() const;

    NIMBREL_RECORD(Alarms)
    template <class Self, class IO>
    static void fields(Self& self, IO& io) {
        io.records("avs", self.avs);
        io.records("images", self.images);
        io.records("cognitives", self.cognitives);
        io.text("ctime", self.ctime);
        io.text("type", self.type);
        io.text("cts", self.cts);
        io.text("cdate", self.cdate);
        io.text("ats", self.ats);
        io.strictText("did", self.did);
        io.text("expire", self.expire);
        io.text("dur", self.dur);
        io.text("expireAt", self.expireAt);
        io.text("triggerSource", self.triggerSource);
    }
};

// Reply of "/v1/alarms-survey" and "/v1/alarms-list".
struct AlarmsSurveyBean {
    std::optional<std::vector<Alarms>> alarms;

    NIMBREL_RECORD(AlarmsSurveyBean)
    template <class Self, class IO>
    static void fields(Self& self, IO& io) {
        io.records("alarms", self.alarms);
    }
};

// Reply of "/v1/alarms-calendar": the days with alarms, as the service writes them.
struct AlarmsCalendarBean {
    std::vector<std::string> cdates;

    NIMBREL_RECORD(AlarmsCalendarBean)
    template <class Self, class IO>
    static void fields(Self& self, IO& io) {
        io.textList("cdates", self.cdates);
    }
};

}  // namespace nimbrel
