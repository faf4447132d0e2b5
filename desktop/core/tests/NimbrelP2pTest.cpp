// The plugin binding against the fake plugin: the channel contract of every command, event
// delivery to the listener lists, and what happens to malformed events and failed calls.
#include <gtest/gtest.h>

#include <functional>

#include "desktop/core/Log.h"
#include "desktop/core/NimbrelP2p.h"
#include "desktop/core/device_utils.h"
#include "desktop/core/testing/FakePlugin.h"
#include "platform/dispatch/Dispatch.h"

namespace nimbrel {
namespace {

using testing::FakePlugin;
using namespace std::chrono_literals;

// The binding's listener lists are static and outlast a case, so the fixture notes what each case
// added and takes it out again. Init is left to the cases, because several of them script its
// answer first.
class BindingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plugin = FakePlugin::install();
        setDebugLogSink([this](const std::string& line) { log.push_back(line); });
        setUnhandledErrorHandler([this](const std::string& e) { unhandled.push_back(e); });
    }
    void TearDown() override {
        // The listeners go before the queue is drained. They refer to locals of the test body,
        // which are gone by now, so an event still queued must find none of them.
        for (const auto& l : addedMsg) {
            removeMsg(l);
        }
        for (const auto& l : addedAv) {
            NimbrelP2p::unRegisterAvCallback(l);
        }
        // Lets pending answers finish while the fake and the two handlers are still in place.
        platform::dispatch::drainMainQueue();
        FakePlugin::uninstall();
        setDebugLogSink({});
        setUnhandledErrorHandler({});
    }

    // Message listeners other than the connection manager's cannot be removed through the
    // binding; tests take theirs out again so the next test starts clean.
    static void removeMsg(const NimbrelP2p::MsgListener& listener) {
        // The binding hands its list out as const, so the cast is what allows the removal.
        // Listeners are compared by pointer, and one that is not in the list is simply not found.
        auto& list = const_cast<std::vector<NimbrelP2p::MsgListener>&>(NimbrelP2p::msgCallbacks());
        list.erase(std::remove(list.begin(), list.end(), listener), list.end());
    }

    // Makes a listener that writes each event as one text and notes it for TearDown; registering
    // it is up to the case. The vector is held by reference and has to last as long as events can
    // arrive.
    NimbrelP2p::MsgListener msgListener(std::vector<std::string>& seen) {
        auto listener = std::make_shared<const NimbrelP2p::MsgCallback>(
            [&seen](const std::optional<std::string>& pSN, std::optional<int64_t> type,
                    const std::optional<std::string>& msg, const std::optional<std::string>& mode) {
                // Absent fields become "-", so a message of type 279 from D2 with text "1" and no
                // mode reads "D2/279/1/-".
                seen.push_back(pSN.value_or("-") + "/" + (type ? std::to_string(*type) : "-") +
                               "/" + msg.value_or("-") + "/" + mode.value_or("-"));
            });
        addedMsg.push_back(listener);
        return listener;
    }

    // Runs the main queue until the condition holds, for at most ten seconds. This fixture
    // installs no virtual clock, so the limit is only spent when something is wrong.
    bool settle(std::function<bool()> done) { return platform::dispatch::runUntil(done, 10s); }

    // Waits for init to complete, whatever its outcome; cases emit events right after it. A failed
    // ASSERT in here leaves only this helper, and the calling case goes on.
    void initPlugin() {
        bool finished = false;
        NimbrelP2p::p2pInit(
            [&](std::optional<int64_t>, std::optional<std::string>) { finished = true; });
        ASSERT_TRUE(settle([&] { return finished; }));
    }

    std::shared_ptr<FakePlugin> plugin;
    std::vector<std::string> log;
    std::vector<std::string> unhandled;
    // Everything made or noted by the cases for removal, whether or not it was registered.
    std::vector<NimbrelP2p::MsgListener> addedMsg;
    std::vector<NimbrelP2p::AvListener> addedAv;
};

// Each row makes one call and gives the exact map it must send, key order included. Several rows
// pin a conversion or a default: isMute goes out as 1 or 0 and not as a boolean, a stop without a
// device sends an empty id, and bOneStep is false unless asked for.
TEST_F(BindingTest, EveryCommandSendsItsMethodAndArgumentMap) {
    struct Case {
        std::function<void()> call;
        const char* method;
        const char* arguments;
    } cases[] = {
        {[] { NimbrelP2p::p2pUnInit(); }, "APP_uninit", "{}"},
        {[] { NimbrelP2p::p2pConnect("D1", "s1,s2", "ak"); }, "APP_connect",
         R"({"deviceId":"D1","stunServers":"s1,s2","accessKey":"ak","localIp":""})"},
        {[] { NimbrelP2p::p2pDisConnect("D1"); }, "APP_disconnect", R"({"deviceId":"D1"})"},
        {[] { NimbrelP2p::preparePlay("D1"); }, "preparePlay", R"({"deviceId":"D1"})"},
        {[] { NimbrelP2p::startVideo("D1", 2, true); }, "startVideo",
         R"({"deviceId":"D1","quality":2,"isMute":1})"},
        {[] { NimbrelP2p::startVideo("D1", 5, false); }, "startVideo",
         R"({"deviceId":"D1","quality":5,"isMute":0})"},
        {[] { NimbrelP2p::stopVideo(); }, "stopVideo", R"({"deviceId":""})"},
        {[] { NimbrelP2p::stopVideo("D1"); }, "stopVideo", R"({"deviceId":"D1"})"},
        {[] { NimbrelP2p::destroyPlay(); }, "destroyPlay", R"({"deviceId":""})"},
        {[] { NimbrelP2p::startAudio("D1"); }, "startAudio", R"({"deviceId":"D1"})"},
        {[] { NimbrelP2p::stopAudio("D1"); }, "stopAudio", R"({"deviceId":"D1"})"},
        {[] { NimbrelP2p::startRecord("D1", "/r/D1"); }, "startRecord",
         R"({"deviceId":"D1","path":"/r/D1"})"},
        {[] { NimbrelP2p::stopRecord("D1"); }, "stopRecord", R"({"deviceId":"D1"})"},
        {[] { NimbrelP2p::snapshot("D1", "/p/D1"); }, "snapshot",
         R"({"deviceId":"D1","path":"/p/D1"})"},
        {[] { NimbrelP2p::changeQuality("D1", 5); }, "changeQuality",
         R"({"deviceId":"D1","quality":5})"},
        {[] { NimbrelP2p::ptzControl("D1", 3); }, "ptzControl",
         R"({"deviceId":"D1","cmd":3,"bOneStep":false})"},
        {[] { NimbrelP2p::getFocus("D1"); }, "getFocus", R"({"deviceId":"D1"})"},
        {[] { NimbrelP2p::changeFocus("D1", 1); }, "changeFocus", R"({"deviceId":"D1","focus":1})"},
        {[] { NimbrelP2p::sendEmptyCommand("D1"); }, "sendEmptyCommand",
         R"({"deviceId":"D1","msgType":518})"},
        {[] { NimbrelP2p::ts2Mp4("/c/a.ts", "/c/a.mp4"); }, "ts2Mp4",
         R"({"inFile":"/c/a.ts","outFile":"/c/a.mp4"})"},
        {[] { NimbrelP2p::nimbrelLog("line"); }, "nimbrelLog",
         R"({"level":3,"tag":"NIMBREL_LOG_TAG","msg":"line"})"},
    };
    for (const auto& c : cases) {
        // Each row is judged by its own call alone.
        plugin->clearCalls();
        c.call();
        // Checked before the queue runs, so the command is sent inside the call. It is an ASSERT
        // because the next lines index the first entry.
        ASSERT_EQ(plugin->calls().size(), 1u) << c.method;
        EXPECT_EQ(plugin->calls()[0].channel, "nimbrel_p2p");
        EXPECT_EQ(plugin->calls()[0].method, c.method);
        EXPECT_EQ(plugin->calls()[0].arguments.dump(), c.arguments) << c.method;
    }
    // The condition never holds, so this just runs the queue for 50 ms. The answers arrive in that
    // time, and an error nobody took would show in unhandled.
    platform::dispatch::runUntil([] { return false; }, 50ms);
    EXPECT_TRUE(unhandled.empty());
}

TEST_F(BindingTest, IntegerResultsMustBeIntegers) {
    // An unset value stands for a failed call.
    struct Case {
        std::function<void(FakePlugin&)> script;
        std::optional<int64_t> value;
    } cases[] = {
        {[](FakePlugin& p) { p.answer("preparePlay", 7); }, 7},
        {[](FakePlugin& p) { p.answer("preparePlay", "7"); }, std::nullopt},
        {[](FakePlugin& p) { p.answer("preparePlay", 7.5); }, std::nullopt},
        {[](FakePlugin& p) { p.answer("preparePlay", Json()); }, std::nullopt},
        {[](FakePlugin& p) { p.fail("preparePlay", "E1", "no player"); }, std::nullopt},
    };
    for (const auto& c : cases) {
        // The newest script for preparePlay takes the place of the previous row's.
        c.script(*plugin);
        bool done = false;
        std::optional<int64_t> value;
        std::optional<std::string> error;
        NimbrelP2p::preparePlay("D1", [&](std::optional<int64_t> v, std::optional<std::string> e) {
            value = v;
            error = e;
            done = true;
        });
        EXPECT_FALSE(done) << "completes later, not inside the call";
        ASSERT_TRUE(settle([&] { return done; }));
        // Nothing is converted: the text "7" is not parsed, 7.5 is not cut to 7, and null does not
        // become 0.
        EXPECT_EQ(value, c.value);
        // A caller gets a value or an error, never both and never neither.
        EXPECT_EQ(error.has_value(), !c.value.has_value());
    }
    // Nobody waits: the failure goes to the unhandled-error handler.
    plugin->fail("changeQuality", "E2", "busy");
    NimbrelP2p::changeQuality("D1", 2);
    ASSERT_TRUE(settle([&] { return !unhandled.empty(); }));
    // The error has to name the command as well as the plugin's reason, since no caller is there
    // to add the context.
    EXPECT_NE(unhandled[0].find("changeQuality"), std::string::npos);
    EXPECT_NE(unhandled[0].find("busy"), std::string::npos);
}

TEST_F(BindingTest, InitSubscribesAfterTheAnswerAndAgainOnEveryInit) {
    std::vector<std::string> seen;
    NimbrelP2p::registerMsgCallback(msgListener(seen));
    // Keeps init unanswered, so the state before the answer can be looked at.
    plugin->hold("APP_init");
    NimbrelP2p::p2pInit();
    ASSERT_EQ(plugin->calls().size(), 1u);
    EXPECT_EQ(plugin->calls()[0].arguments.dump(),
              R"({"bAutoReconnect":true,"nEncryMethodOfMsg":true,"nEncryMethodOfAV":true})");
    platform::dispatch::drainMainQueue();
    // The queue has run and there is still no subscription: it waits for the answer, not merely
    // for the next turn.
    EXPECT_FALSE(plugin->subscribed("nimbrel_msg_callback"));
    ASSERT_TRUE(plugin->release("APP_init", 0));
    // Waits for the av channel and then expects the msg channel to be there as well, so once this
    // holds both are in use.
    ASSERT_TRUE(settle([&] { return plugin->subscribed("nimbrel_av_callback"); }));
    EXPECT_TRUE(plugin->subscribed("nimbrel_msg_callback"));

    // Takes the place of the hold; otherwise the second init would never complete.
    plugin->answer("APP_init", 0);
    initPlugin();
    // The count covers both inits: the second one subscribes anew although the channel was already
    // in use.
    EXPECT_EQ(plugin->subscriptions("nimbrel_msg_callback"), 2);
    plugin->emitMessage("D1", 153, "10", "1");
    ASSERT_TRUE(settle([&] { return !seen.empty(); }));
    // The first delivery ended the wait above. Another 50 ms give a second copy time to arrive,
    // which would mean the old subscription is still active beside the new one.
    platform::dispatch::runUntil([] { return false; }, 50ms);
    EXPECT_EQ(seen, (std::vector<std::string>{"D1/153/10/1"}));
}

TEST_F(BindingTest, FailedInitDoesNotSubscribe) {
    plugin->fail("APP_init", "E", "no driver");
    std::optional<std::string> error;
    bool done = false;
    NimbrelP2p::p2pInit([&](std::optional<int64_t>, std::optional<std::string> e) {
        error = e;
        done = true;
    });
    ASSERT_TRUE(settle([&] { return done; }));
    EXPECT_TRUE(error);
    // A plugin that did not start has no events to offer, so a failed init reaches the caller as
    // an error and leaves both channels alone.
    EXPECT_FALSE(plugin->subscribed("nimbrel_msg_callback"));
    EXPECT_FALSE(plugin->subscribed("nimbrel_av_callback"));
}

TEST_F(BindingTest, ListenersAreCountedOnceAndRemovedOnce) {
    int calls = 0;
    auto av = std::make_shared<const NimbrelP2p::AvCallback>(
        [&calls](const std::optional<std::string>&, std::optional<int64_t>) { ++calls; });
    // Noted before it is registered, so TearDown removes it even if an assertion ends the case
    // early.
    addedAv.push_back(av);
    NimbrelP2p::registerAvCallback(av);
    // Registering the same pointer again must not add a second entry, or each event would be
    // delivered twice.
    NimbrelP2p::registerAvCallback(av);
    EXPECT_EQ(std::count(NimbrelP2p::avCallbacks().begin(), NimbrelP2p::avCallbacks().end(), av),
              1);
    initPlugin();
    plugin->emitAv("D1", 1);
    ASSERT_TRUE(settle([&] { return calls == 1; }));
    NimbrelP2p::unRegisterAvCallback(av);
    EXPECT_EQ(std::count(NimbrelP2p::avCallbacks().begin(), NimbrelP2p::avCallbacks().end(), av),
              0);
    plugin->emitAv("D1", 1);
    // Nothing is expected, so there is no condition to wait for; 50 ms is the time a wrongly
    // delivered event gets.
    platform::dispatch::runUntil([] { return false; }, 50ms);
    EXPECT_EQ(calls, 1);

    // Only the connection manager's message listener goes at unRegisterMsgCallback.
    device_utils::install();
    std::vector<std::string> seen;
    // Stands for any listener that is not the connection manager's; it has to survive the call.
    auto mine = msgListener(seen);
    NimbrelP2p::registerMsgCallback(mine);
    NimbrelP2p::registerMsgCallback(device_utils::msgCallback());
    NimbrelP2p::unRegisterMsgCallback();
    const auto& list = NimbrelP2p::msgCallbacks();
    EXPECT_NE(std::find(list.begin(), list.end(), mine), list.end());
    EXPECT_EQ(std::find(list.begin(), list.end(), device_utils::msgCallback()), list.end());
}

TEST_F(BindingTest, MalformedEventsAreDroppedWithALogLine) {
    std::vector<std::string> seen;
    NimbrelP2p::registerMsgCallback(msgListener(seen));
    initPlugin();
    // The fields are checked by type without conversion. This event is dropped for a mode given as
    // a number, the next for a numeric id and the third for a type given as text.
    plugin->emit("nimbrel_msg_callback",
                 Json{{"pSN", "D1"}, {"nMsgType", 153}, {"pMsg", "10"}, {"nConnMode", 1}});
    plugin->emit("nimbrel_msg_callback", Json{{"pSN", 5}, {"nMsgType", 153}});
    plugin->emit("nimbrel_msg_callback", Json{{"pSN", "D1"}, {"nMsgType", "153"}});
    // The last two are good: a missing field is allowed and reaches the listener as absent, even
    // the device id.
    plugin->emit("nimbrel_msg_callback", Json{{"pSN", "D2"}, {"nMsgType", 279}, {"pMsg", "1"}});
    plugin->emit("nimbrel_msg_callback", Json{{"nMsgType", 153}});
    // Events arrive in the order they were sent, so once both good ones are in, the three bad ones
    // before them have been dealt with and the counts below are final.
    ASSERT_TRUE(settle([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"D2/279/1/-", "-/153/-/-"}));
    // Counts the lines that start with the channel's name; rfind from position 0 is a prefix test.
    const auto drops = std::count_if(log.begin(), log.end(), [](const std::string& line) {
        return line.rfind("msgEventChannel: ", 0) == 0;
    });
    EXPECT_EQ(drops, 3);
    // Each drop also reaches the plugin's native log.
    EXPECT_EQ(plugin->callsOf("nimbrelLog").size(), 3u);
    // Good events are logged too, with an absent mode written as null.
    EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "D2  279  1 null"));

    int avCalls = 0;
    auto av = std::make_shared<const NimbrelP2p::AvCallback>(
        [&avCalls](const std::optional<std::string>&, std::optional<int64_t>) { ++avCalls; });
    addedAv.push_back(av);
    NimbrelP2p::registerAvCallback(av);
    // The av channel is as strict: a type given as text is dropped. The good event after it serves
    // as the signal that the bad one has been handled.
    plugin->emit("nimbrel_av_callback", Json{{"pSN", "D1"}, {"avType", "1"}});
    plugin->emitAv("D1", 1);
    ASSERT_TRUE(settle([&] { return avCalls == 1; }));
    EXPECT_NE(std::find_if(
                  log.begin(), log.end(),
                  [](const std::string& line) { return line.rfind("avEventChannel: ", 0) == 0; }),
              log.end());
}

TEST_F(BindingTest, ListChangedDuringDeliveryStopsThatEvent) {
    std::vector<std::string> seen;
    // Made here but not registered; the other listener does that from inside the first delivery.
    auto second = msgListener(seen);
    auto remover = std::make_shared<const NimbrelP2p::MsgCallback>(
        [&](const std::optional<std::string>&, std::optional<int64_t>,
            const std::optional<std::string>&, const std::optional<std::string>&) {
            NimbrelP2p::registerMsgCallback(second);  // changes the list under the walk
        });
    // Built by hand and not by msgListener(), so it has to be noted for TearDown here.
    addedMsg.push_back(remover);
    NimbrelP2p::registerMsgCallback(remover);
    initPlugin();
    plugin->emitMessage("D1", 279, "0");
    // Stopping the delivery writes one line to the native log. That line is the sign that the
    // first event is over, which makes the empty list below conclusive.
    ASSERT_TRUE(settle([&] { return plugin->callsOf("nimbrelLog").size() == 1; }));
    EXPECT_TRUE(seen.empty());
    // This time the repeated registration changes nothing, since the listener is already in the
    // list. The walk runs to its end and the second listener hears the event.
    plugin->emitMessage("D1", 279, "1");
    ASSERT_TRUE(settle([&] { return seen.size() == 1; }));
}

TEST_F(BindingTest, ChannelErrorsAreLoggedAndTheSubscriptionStays) {
    std::vector<std::string> seen;
    NimbrelP2p::registerMsgCallback(msgListener(seen));
    initPlugin();
    // The error comes through the event channel itself, ahead of a normal message.
    plugin->emitError("nimbrel_msg_callback", "E9", "plugin hiccup");
    plugin->emitMessage("D1", 279, "1");
    // The message sent after the error still arrives, with no new init in between.
    ASSERT_TRUE(settle([&] { return seen.size() == 1; }));
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [](const std::string& line) {
                               // Both the channel's prefix and the plugin's own text have to be in
                               // the same line.
                               return line.rfind("msgEventChannel: ", 0) == 0 &&
                                      line.find("plugin hiccup") != std::string::npos;
                           }),
              log.end());
}

}  // namespace
}  // namespace nimbrel
