// The runner's stand-in for the native P2P plugin, speaking the library's C channel interface.
// It answers every call from a thread of its own, as a native plugin does (by default with the
// integer 0, or as its script says), emits scripted events after chosen calls, and writes a
// call log: one JSON line per call, subscription and cancellation, with whether the client
// made it on its main thread.
//
// Script (JSON object, every member optional):
//   "answers": {method: {"success": v} | {"error": {"code", "message"}} | "hold"}
//   "emitAfter": {method: [{"channel": name, "event": value}, ...]}
//   "texturesAfter": {method: {"width": w, "height": h}}: after a call of `method` answered
//     with a texture id, one picture of eight vertical colour bars (white, yellow, cyan,
//     green, magenta, red, blue, black) into that texture
#pragma once

#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/ui/nimbrel_desk.h"

namespace nimbrel::runner {

class ScriptedPlugin {
  public:
    // `callLog` may be empty (no log file); `script` may be null.
    ScriptedPlugin(nlohmann::json script, std::string callLog);
    ~ScriptedPlugin();
    ScriptedPlugin(const ScriptedPlugin&) = delete;
    ScriptedPlugin& operator=(const ScriptedPlugin&) = delete;

    // The table to hand to the library.
    const NimbrelDeskPlugin* table() const { return &table_; }
    // What the log holds so far (also when no file is written).
    std::vector<nlohmann::json> log() const;

  private:
    static void attach(void* self, const NimbrelDeskChannelHost* host);
    static void detach(void* self);
    static void invoke(void* self, const char* channel, const char* method,
                       const char* arguments, uint64_t token);
    static void listen(void* self, const char* channel);
    static void cancel(void* self, const char* channel);

    void record(nlohmann::json entry);
    void post(std::function<void()> task);
    void run();

    nlohmann::json script_;
    std::ofstream logFile_;
    NimbrelDeskPlugin table_{};
    std::thread::id ownerThread_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::mutex hostMutex_;
    const NimbrelDeskChannelHost* host_ = nullptr;  // under hostMutex_
    std::vector<nlohmann::json> log_;
    std::thread worker_;
};

}  // namespace nimbrel::runner
