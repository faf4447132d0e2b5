// What parsing a reply costs: for the replies a real account sends (a busy camera's day of
// 20,000 alarms as each client's service writes them, 2,000 devices) and for hostile ones of
// the same size (tiny elements, wide objects, deep nesting), the reply's bytes, the memory the
// parser's estimate counts, the heap really in use once the value is built (glibc's mallinfo2,
// before and after), the time parse() took, and whether it was taken. Then the time to build
// wide objects (5,000 members each, 4 MiB, taken under a file's bounds) beside nlohmann's own
// builder of ordered objects, which searches every member before it on each insertion.
//
//     platform_json_bench [repetitions (5)]

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/json/Json.h"

namespace {

std::string padded(int value, int width) {
    std::string text = std::to_string(value);
    return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(text.size()))),
                       '0') +
           text;
}

// A day of alarms of one camera as the fake cloud's event service writes them (two pictures, a
// clip, a recognition result), spread over the day.
std::string eventServiceDay(int count) {
    const std::string host = "emc.zqcloud.test:44321";
    std::string out = R"({"status":"ok","result":{"alarms":[)";
    for (int i = 0; i < count; ++i) {
        const int second = static_cast<int>(static_cast<long>(i) * 86400 / count);
        const std::string ctime = "20230302" + padded(second / 3600, 2) +
                                  padded(second / 60 % 60, 2) + padded(second % 60, 2);
        const std::string cover = "https://" + host + "/covers/c1-" + ctime + ".png";
        out +=
            std::string(i == 0 ? "" : ",") + R"({"did":"c1","ats":"1","ctime":")" + ctime +
            R"(","cdate":"20230302","cts":")" + std::to_string(1677715200000LL + second * 1000LL) +
            R"(","duration":"12","images":[{"tags":"thumbnail","url":")" + cover +
            R"("},{"tags":"original","url":")" + cover +
            R"(?original"}],"avs":[{"tags":"video","url":"https://)" + host +
            R"(/clips/clip.mp4"}],"cognitives":[{"value":"1","confidence":90,"type":"humanoid"}],"triggerSource":1})";
    }
    return out + R"(],"cts":"","ctime":""}})";
}

// The same day as the desktop profile's service writes it (one picture, a clip, now and then a
// recognition result).
std::string deskServiceDay(int count) {
    const std::string base = "https://127.0.0.1:44321/nimbrel";
    std::string out = R"({"code":0,"message":"ok","data":{"alarms":[)";
    for (int i = 0; i < count; ++i) {
        const int second = static_cast<int>(static_cast<long>(i) * 86400 / count);
        const std::string ctime = "20240301" + padded(second / 3600, 2) +
                                  padded(second / 60 % 60, 2) + padded(second % 60, 2);
        out += std::string(i == 0 ? "" : ",") + R"({"did":"CAM-A","cdate":"20240301","ctime":")" +
               ctime + R"(","cts":")" + std::to_string(1709251200000LL + second * 1000LL) +
               R"(","type":"5010","duration":"4","images":[{"tags":"original","url":")" + base +
               R"(/pics/CAM-A-1.jpg"}],"avs":[{"tags":"video","url":")" + base +
               R"(/clips/front-door.ts"}])" +
               (i % 3 == 0 ? R"(,"cognitives":[{"type":"humanoid","value":"1","confidence":"90"}])"
                           : "") +
               "}";
    }
    return out + "]}}";
}

// An account's devices as the desktop profile's gateway writes them.
std::string deskDevices(int count) {
    std::string out = R"({"code":0,"message":"ok","data":{"infos":[)";
    for (int i = 0; i < count; ++i) {
        const std::string did = "CAM-" + padded(i, 5);
        out +=
            std::string(i == 0 ? "" : ",") + R"({"did":")" + did + R"(","dtype":1,"deviceId":")" +
            did + R"(","deviceType":1,"info":{"base":{"deviceId":")" + did +
            R"(","aliasName":"Camera )" + std::to_string(i) + R"(","accessKey":"ak-)" + did +
            R"(","onlineStatus":1,"deviceMode":0,"deviceType":1,"snapshotUrl":"https://127.0.0.1:44321/nimbrel/pics/)" +
            did +
            R"(-1.jpg","chargeStatus":0,"batteryCapacity":80},"capability":{"qualities":"1:640x360:15:SD,2:1280x720:15:HD","ptz":"0"},"timeConfig":{"tzValue":"480","tzName":"Asia/Shanghai"},"networkConfig":{"netLinkType":"WiFi","wifiSignal":3}}})";
    }
    return out + "]}}";
}

constexpr std::size_t kHostile = 16 * 1024 * 1024 - 1024;

std::string repeated(const std::string& head, const std::string& element, const std::string& tail,
                     std::size_t size) {
    std::string out = head + element;
    while (out.size() + element.size() + 1 + tail.size() <= size) {
        out += "," + element;
    }
    return out + tail;
}

std::string wideObjects(std::size_t members, std::size_t size) {
    std::string object = "{";
    for (std::size_t i = 0; i < members; ++i) {
        object += (i == 0 ? "\"k" : ",\"k") + std::to_string(i) + "\":0";
    }
    object += "}";
    return repeated(R"({"status":"ok","result":{"infos":[)", object, "]}}", size);
}

struct Shape {
    const char* name;
    std::function<std::string()> text;
};

std::size_t heapInUse() {
    return mallinfo2().uordblks;
}

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const Shape shapes[] = {
        {"event service, day of 20,000 alarms", [] { return eventServiceDay(20000); }},
        {"desk service, day of 20,000 alarms", [] { return deskServiceDay(20000); }},
        {"desk gateway, 2,000 devices", [] { return deskDevices(2000); }},
        {"16 MiB of zeros", [] { return repeated("[", "0", "]", kHostile); }},
        {"16 MiB of empty objects", [] { return repeated("[", "{}", "]", kHostile); }},
        {"16 MiB of empty texts", [] { return repeated("[", "\"\"", "]", kHostile); }},
        {"16 MiB of objects of one long key",
         [] { return repeated("[", R"({"aaaaaaaaaaaaa":0})", "]", kHostile); }},
        {"16 MiB of objects of 1,000 members", [] { return wideObjects(1000, kHostile); }},
        {"16 MiB of objects of 100 members", [] { return wideObjects(100, kHostile); }},
        {"16 MiB nested 500 deep",
         [] {
             const std::string open(500, '['), close(500, ']');
             return repeated("[", open + close, "]", kHostile);
         }},
    };
    std::printf("%-40s %10s %6s %10s %8s %8s %10s %s\n", "reply", "KiB", "taken", "heap KiB",
                "heap/B", "est./B", "parse ms", "(median of runs)");
    for (const Shape& shape : shapes) {
        const std::string text = shape.text();
        std::vector<double> times;
        std::size_t grown = 0;
        bool taken = false;
        for (int r = 0; r < repetitions; ++r) {
            malloc_trim(0);
            const std::size_t before = heapInUse();
            const auto start = std::chrono::steady_clock::now();
            platform::ParseFailure why = platform::ParseFailure::None;
            std::optional<platform::Json> value = platform::parse(text, &why);
            const auto end = std::chrono::steady_clock::now();
            grown = heapInUse() - before;
            taken = value.has_value();
            times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
        std::sort(times.begin(), times.end());
        // The parser's estimate per byte: the smallest factor that takes the text.
        double low = 0, high = 64;
        while (high - low > 0.01) {
            const double middle = (low + high) / 2;
            const bool takes = platform::checkShape(text, {text.size(), 1000000, middle}) ==
                               platform::ParseFailure::None;
            (takes ? high : low) = middle;
        }
        const double estimate = high;
        std::printf("%-40s %10zu %6s %10zu %8.2f %8.2f %10.1f\n", shape.name, text.size() / 1024,
                    taken ? "yes" : "no", grown / 1024,
                    static_cast<double>(grown) / static_cast<double>(text.size()), estimate,
                    times[times.size() / 2]);
    }
    const std::string wide = wideObjects(5000, 4 * 1024 * 1024);
    auto timed = [&](const std::function<bool()>& parseIt) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = parseIt();
        return std::make_pair(
            ok, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
    };
    const auto ours = timed(
        [&] { return platform::parse(wide, nullptr, platform::ownFileBounds()).has_value(); });
    const auto theirs = timed([&] { return !platform::Json::parse(wide).is_discarded(); });
    std::printf(
        "\nobjects of 5,000 members, %zu KiB: platform::parse %.1f ms (%s), "
        "nlohmann's builder %.1f ms (%s)\n",
        wide.size() / 1024, ours.second, ours.first ? "taken" : "refused", theirs.second,
        theirs.first ? "taken" : "refused");
    return 0;
}
