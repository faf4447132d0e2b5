// The runner's stand-in for the native P2P plugin, speaking the library's C channel interface.
// It answers every call from a thread of its own, as a native plugin does (by default with the
// integer 0, or as its script says; an unscripted "ts2Mp4" converts the clip with the device
// SDK and answers with its result), emits scripted events after chosen calls, and writes a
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

#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/runner/SerialWorker.h"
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
    static void invoke(void* self, const char* channel, const char* method, const char* arguments,
                       uint64_t token);
    static void listen(void* self, const char* channel);
    static void cancel(void* self, const char* channel);

    void record(nlohmann::json entry);

    nlohmann::json script_;
    std::ofstream logFile_;
    NimbrelDeskPlugin table_{};
    std::thread::id ownerThread_;

    mutable std::mutex mutex_;  // the log
    std::mutex hostMutex_;
    const NimbrelDeskChannelHost* host_ = nullptr;  // under hostMutex_
    std::vector<nlohmann::json> log_;
    // Last: it ends (running what is queued) before the members above go.
    SerialWorker worker_;
};

}  // namespace nimbrel::runner
