/*
 * Runs camera sessions over the device SDK: it connects cameras, sends them numbered commands and
 * passes received messages, audio and video to a delegate held weakly. Connections are made either
 * directly or after a LAN lookup, and most commands go through one helper that decides whether a
 * battery camera's parent must carry them. Talking is a request and answer exchange: the request
 * stores the target camera, the camera's answer starts the recorder on a serial queue, and
 * captured sound is then encoded and sent block by block. stateMutex_ guards the delegate and
 * session state, talkLock_ guards the recorder and its buffers. Where both are needed, talkLock_
 * is taken first.
 */
#include "macos/live/TQManagement.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "JX_AudioCodec.h"
#include "macos/live/CameraDataBridge.h"
#include "macos/live/TalkAudio.h"
#include "macos/support/DLog.h"

namespace {

// Used for cameras of type 4, which connect without a LAN lookup; kConnectFlags goes with the path
// that looks for a LAN address first.
constexpr int32_t kConnectFlagsOnDemand = 0x1000004;
constexpr int32_t kConnectFlags = 7;

}  // namespace

// Construction has two steps because initAPI registers callbacks, and these use weak_from_this,
// which works only once a shared_ptr owns the object.
std::shared_ptr<TQManagement> TQManagement::make(std::shared_ptr<DeviceSdk> sdk) {
    auto object = std::shared_ptr<TQManagement>(new TQManagement(std::move(sdk)));
    object->initAPI();
    return object;
}

// The queue is serial, so a recorder start queued by a camera's answer and the teardown of a later
// stop run one after the other.
TQManagement::TQManagement(std::shared_ptr<DeviceSdk> sdk)
    : sdk_(std::move(sdk)), talkQueue_(platform::dispatch::makeSerialQueue("live.talk")) {}

// The recorder goes first: its capture thread calls processRecordAudioBuf, which uses the encoder
// handle destroyed below.
TQManagement::~TQManagement() {
    teardownRecorder();
    if (m_pAudioHandleG711 != nullptr) {
        JXAudio_Destroy(&m_pAudioHandleG711);
        m_pAudioHandleG711 = nullptr;
    }
}

void TQManagement::initAPI() {
    // Without an encoder the object still works for video and commands; processRecordAudioBuf sees
    // the null handle and discards captured sound.
    if (JXAudio_Create(JX_AUDIO_G711A, 8000, 1, &m_pAudioHandleG711) != 1) {
        m_pAudioHandleG711 = nullptr;
    }
    bufferDataSize = 0;
    sCallback_ = tagAPP_ENV{};
    sCallback_.bAutoReconnect = 1;
    sCallback_.nEncryMethodOfMsg = 0;
    sCallback_.nEncryMethodOfAV = 0;
    sCallback_.pCbMsg = &TQManagement::cb_recv_msg;
    // The SDK hands this raw pointer back with each callback, so the object must stay alive for as
    // long as callbacks can arrive.
    sCallback_.pMsgUserData = this;
    sCallback_.pCbAv = &TQManagement::cb_recv_av;
    sCallback_.pAvUserData = this;
    sdk_->init(sCallback_);
    char version[1024] = {};
    JXAudio_GetSdkVer(version, sizeof version);
    DLog("API Version:【" + std::to_string(sdk_->apiVersion()) + "】");
    DLog(std::string("Audio API Version:【") + version + "】");
}

void TQManagement::deInitAPI() {
    sdk_->uninit();
}

void TQManagement::setDelegate(std::weak_ptr<TQManagementProtocol> delegate) {
    std::lock_guard guard(stateMutex_);
    delegate_ = std::move(delegate);
}

void TQManagement::setSvervInfo(const std::string& did, const std::string& servers) {
    sdk_->setServInfo(did, servers);
}

void TQManagement::connectNow(const std::string& did, const std::string& key, int32_t flags,
                              const std::optional<std::string>& lan) {
    const auto auth = buildAuthRecordNow(key, 1);
    const int result = sdk_->connect(did, key, auth, flags, lan);
    // An existing connection counts as success. Other negative results are reported to the
    // delegate, since connectNow itself returns nothing.
    if (result < 0 && result != ERR_APP_ALREADY_CONNECTED) {
        std::shared_ptr<TQManagementProtocol> delegate;
        {
            // The lock covers only the copy of the pointer. Calling the delegate outside it lets
            // the delegate use methods here that take stateMutex_ themselves.
            std::lock_guard guard(stateMutex_);
            delegate = delegate_.lock();
        }
        if (delegate) {
            delegate->TQConnectRefused(did, result);
        }
    }
}

void TQManagement::connectWithDeviceId(const std::string& did, const std::string& servers) {
    const bool privateStream = CameraDataBridge::isSupportPrivateStream(did);
    const std::string key = CameraDataBridge::accessKeyWithCameraId(did);
    // Type 4 ends here in either case: with a private stream it connects at once, without one only
    // the server information is set.
    if (CameraDataBridge::CameraType(did) == 4) {
        const int r = sdk_->setServInfo(did, servers);
        if (privateStream) {
            DLog("APP_setServInfo(.)=" + std::to_string(r));
            connectNow(did, key, kConnectFlagsOnDemand, std::nullopt);
        }
        return;
    }
    // The lookups hold the object weakly, so a pending answer does not keep it alive and one that
    // comes after its destruction is ignored.
    std::weak_ptr<TQManagement> weak = weak_from_this();
    CameraDataBridge::cameraIsInLan(
        did, [weak, did, servers, privateStream, key](std::optional<std::string> lan) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            // No address and an empty address are treated alike: connect receives nullopt, and
            // updateLocalPlayUrl receives false.
            const std::string address = lan.value_or("");
            const int r = self->sdk_->setServInfo(did, servers);
            if (privateStream) {
                DLog("APP_setServInfo(.)=" + std::to_string(r));
                self->connectNow(did, key, kConnectFlags,
                                 address.empty() ? std::nullopt : std::optional(address));
                return;
            }
            CameraDataBridge::sendP2PCommandToIPC(
                did, [weak, did, address](std::optional<std::string> relay,
                                          std::optional<std::string> local) {
                    auto self = weak.lock();
                    // The relay value decides whether the delegate hears anything: without it the
                    // answer is dropped even if a local value came along.
                    if (!self || !relay || relay->empty()) {
                        return;
                    }
                    std::shared_ptr<TQManagementProtocol> delegate;
                    {
                        std::lock_guard guard(self->stateMutex_);
                        delegate = self->delegate_.lock();
                    }
                    if (delegate) {
                        delegate->updateLocalPlayUrl(did, !address.empty(), local.value_or(""));
                    }
                });
        });
}

int TQManagement::disConnectWithDeviceID(const std::string& did) {
    return sdk_->disconnect(did);
}

int TQManagement::cb_recv_msg(const char* did, uint32_t type, const char* payload, uint32_t size,
                              const char* subDid, uint8_t channel, void* userData) {
    std::printf("%s] nMsgType=0x%04X, nMsgSize=%d,pSN=%s  pSubDeviceID=%s\n", "cb_recv_msg", type,
                static_cast<int>(size), did != nullptr ? did : "", subDid != nullptr ? subDid : "");
    static_cast<TQManagement*>(userData)->handleMsgRecv(did, type, payload, size, subDid, channel);
    return 0;
}

int TQManagement::cb_recv_av(const char* did, const char* frame, uint32_t size, void* userData,
                             uint8_t) {
    static_cast<TQManagement*>(userData)->handleAvRecv(did, frame, size);
    return 0;
}

// The delegate sees each message first, including the talk answer that is also handled here. Its
// pointer is copied under the lock and called outside it.
void TQManagement::handleMsgRecv(const char* did, uint32_t type, const char* msg, uint32_t size,
                                 const char* subDid, int32_t channel) {
    std::shared_ptr<TQManagementProtocol> delegate;
    {
        std::lock_guard guard(stateMutex_);
        delegate = delegate_.lock();
    }
    if (delegate) {
        delegate->TQReceiveMsgDataWithSN(did, type, msg, size, subDid, channel);
    }
    // 265 answers the 264 sent by startTalkWithDeviceId. Its first byte is a signed result, so
    // 0xFF reads as -1, and only 0 starts the recorder. The size is checked before that byte is
    // read.
    if (type == 265 && size >= 1 && msg != nullptr) {
        const int result = static_cast<int8_t>(msg[0]);
        DLog("RR resp result:" + std::to_string(result));
        if (result == 0) {
            // Opening the microphone is slow: not on the SDK's thread.
            std::weak_ptr<TQManagement> weak = weak_from_this();
            talkQueue_->async([weak] {
                if (auto self = weak.lock()) {
                    self->startSendTalkData();
                }
            });
        }
    }
}

void TQManagement::handleAvRecv(const char* did, const char* data, uint32_t size) {
    std::shared_ptr<TQManagementProtocol> delegate;
    {
        std::lock_guard guard(stateMutex_);
        delegate = delegate_.lock();
    }
    if (delegate) {
        delegate->TQReceiveAVDataWithSN(did, data, size);
    }
}

// A battery camera is reached through its parent: the parent's id is the destination and the
// camera's own id goes along as the sub-device. Other cameras are addressed directly, with no
// sub-device.
int TQManagement::sendAddressed(const std::string& did, int32_t type, const uint8_t* data,
                                int32_t length) {
    if (CameraDataBridge::isBatteryCam(did)) {
        return sdk_->send(CameraDataBridge::batteryParentID(did), did, type, data, length);
    }
    return sdk_->send(did, std::nullopt, type, data, length);
}

// Goes through the parent without asking isBatteryCam, so callers use it only for cameras that
// have one.
int TQManagement::sendGateway(const std::string& did, int32_t type, const uint8_t* data,
                              int32_t length) {
    return sdk_->send(CameraDataBridge::batteryParentID(did), did, type, data, length);
}

int TQManagement::playVideoDeviceId(const std::string& did, int32_t quality) {
    // A quality below 1 means the caller has no choice: the last entry of the camera's resolution
    // list is taken, or 2 when the list is empty.
    if (quality < 1) {
        auto list = CameraDataBridge::ResolutionArrayWithDid(did);
        quality = list.empty() ? 2 : std::atoi(list.back().number.c_str());
    }
    // All four bytes of the number are sent in the machine's own order, so quality 2 becomes 02 00
    // 00 00 on a Mac.
    uint8_t payload[4];
    std::memcpy(payload, &quality, 4);
    return sendAddressed(did, 256, payload, 4);
}

int TQManagement::stopPlayVideoDeviceId(const std::string& did) {
    const uint8_t payload[4] = {};
    const int result = sendAddressed(did, 258, payload, 4);
    DLog("APP_send(StopPlay)=" + std::to_string(result) + " 【" + did + "】");
    // Only a result of 0 clears the flag; after any other result the stream still counts as
    // before.
    if (result == 0) {
        std::lock_guard guard(stateMutex_);
        isPlaying_ = false;
    }
    return result;
}

int TQManagement::startPlayAudioWithDeviceId(const std::string& did) {
    const int result = sendAddressed(did, 260, nullptr, 0);
    DLog("startPlayAudioWithDeviceId APP_send(startAudio)=" + std::to_string(result) + " 【" + did +
         "】");
    return result;
}

int TQManagement::stopPlayAudioWithDeviceId(const std::string& did) {
    const int result = sendAddressed(did, 262, nullptr, 0);
    DLog("stopPlayAudioWithDeviceId APP_send(stopAudio)=" + std::to_string(result) + " 【" + did +
         "】");
    return result;
}

// The target is stored before the request goes out, because the answer may arrive on another
// thread and start a recorder whose blocks are sent to currentTalkDid_.
int TQManagement::startTalkWithDeviceId(const std::string& did) {
    {
        std::lock_guard guard(stateMutex_);
        currentTalkDid_ = did;
    }
    return sendAddressed(did, 264, nullptr, 0);
}

// Runs on the talk queue and replaces any recorder still present, so a second accepted request
// does not leave two capturing.
int TQManagement::startSendTalkData() {
    std::unique_ptr<TQPcmRecorder> previous;
    {
        // The old recorder is only moved out here. Its capture callback takes talkLock_, so
        // waiting for its thread with the lock held could deadlock.
        std::lock_guard guard(talkLock_);
        previous = std::move(recorder_);
        talking_ = false;
    }
    previous.reset();  // stops its capture thread outside the talk lock
    auto recorder =
        std::make_unique<TQPcmRecorder>(&TQManagement::RecordAudioBuffer_Callback, this, 8000);
    // Bytes left from an earlier talk are dropped. The recorder starts under the lock, so a first
    // buffer from its thread waits until the whole state is set.
    std::lock_guard guard(talkLock_);
    bufferDataSize = 0;
    talking_ = true;
    recorder_ = std::move(recorder);
    recorder_->StartRecord();
    return 0;
}

// The recorder is torn down whatever the send returned. This waits for the talk queue, so it must
// not be called from work running on that queue, which would wait for itself.
int TQManagement::stopTalkWithDeviceId(const std::string& did) {
    const int result = sendAddressed(did, 268, nullptr, 0);
    // After a start still waiting on the talk queue, so a stop is never overtaken.
    talkQueue_->sync([this] { teardownRecorder(); });
    return result;
}

void TQManagement::teardownRecorder() {
    std::unique_ptr<TQPcmRecorder> recorder;
    {
        std::lock_guard guard(talkLock_);
        // Clearing the flag before the recorder is destroyed makes a callback that was waiting for
        // the lock return without encoding or sending.
        talking_ = false;
        recorder = std::move(recorder_);
    }
    if (recorder) {
        DLog("delete recorder");
        recorder.reset();  // no capture step runs after this
    }
}

// The empty task runs after everything queued before it, so on return any recorder start already
// queued has finished. Calling it from the talk queue itself would deadlock.
void TQManagement::flushTalkQueue() {
    talkQueue_->sync([] {});
}

void TQManagement::RecordAudioBuffer_Callback(void* userData, const uint8_t* data, uint32_t size) {
    static_cast<TQManagement*>(userData)->processRecordAudioBuf(data, size);
}

// Gathers PCM until kPcmBlock bytes are held, then encodes and sends one block. A call sends at
// most one block; what is left over waits for the next call.
void TQManagement::processRecordAudioBuf(const uint8_t* data, uint32_t size) {
    std::lock_guard guard(talkLock_);
    if (!talking_ || m_pAudioHandleG711 == nullptr || data == nullptr) {
        return;
    }
    // The copy is limited to the free space, so it cannot run past the buffer; input beyond that
    // is not kept.
    const uint32_t room =
        static_cast<uint32_t>(m_pAudioPCMDataBuffer.size()) - static_cast<uint32_t>(bufferDataSize);
    const uint32_t take = std::min(size, room);
    std::memcpy(m_pAudioPCMDataBuffer.data() + bufferDataSize, data, take);
    bufferDataSize += static_cast<int32_t>(take);
    if (bufferDataSize < kPcmBlock) {
        return;
    }
    // The sound is encoded behind a gap of APP_HEAD_SIZE bytes, so the header can be filled in
    // later without moving it. outLength goes in as the space available and comes back as the
    // encoded length.
    int outLength = static_cast<int>(m_pAudioG711aDataBuffer.size()) - APP_HEAD_SIZE;
    const int encoded = JXAudio_Encode(m_pAudioHandleG711, m_pAudioPCMDataBuffer.data(), kPcmBlock,
                                       m_pAudioG711aDataBuffer.data() + APP_HEAD_SIZE, &outLength);
    // The block is removed before the encoder's result is checked, so a failed block is skipped
    // and not tried again. With kPcmBlock + 40 bytes held, the last 40 move to the front; memmove
    // is used because the ranges may overlap.
    bufferDataSize -= kPcmBlock;
    std::memmove(m_pAudioPCMDataBuffer.data(), m_pAudioPCMDataBuffer.data() + kPcmBlock,
                 static_cast<size_t>(bufferDataSize));
    if (encoded <= 0 || outLength <= 0) {
        return;
    }
    // The header is given the length of the sound alone, while the send below counts the header
    // too.
    assembleAVHead(m_pAudioG711aDataBuffer.data(), outLength,
                   static_cast<uint64_t>(app_getTickCount()));
    std::string target;
    {
        // stateMutex_ is taken here with talkLock_ already held. Code that needs both must keep
        // this order, or two threads could block each other.
        std::lock_guard state(stateMutex_);
        target = currentTalkDid_;
    }
    sendAddressed(target, 266, m_pAudioG711aDataBuffer.data(), outLength + APP_HEAD_SIZE);
}

int TQManagement::turnPTZCommon(int32_t command, uint8_t param, const std::string& did) {
    uint8_t payload[16] = {};
    // Only the low byte of the command is sent, so 0x0102 would go out as 0x02; the 14 bytes after
    // the parameter stay zero.
    payload[0] = static_cast<uint8_t>(command & 0xFF);
    payload[1] = param;
    const int result = sendAddressed(did, 272, payload, 16);
    char line[96];
    std::snprintf(line, sizeof line, "[%02x]", payload[0]);
    DLog("APP_send(PTZ)=" + std::to_string(result) + " 【" + did + "】" + line);
    return result;
}

int TQManagement::changeVideoWithCameraID(const std::string& did, int32_t quality) {
    // Unlike playVideoDeviceId, this sends only the low byte: 258 would go out as 2, while the log
    // shows 258.
    uint8_t payload[4] = {static_cast<uint8_t>(quality & 0xFF), 0, 0, 0};
    const int result = sendAddressed(did, 270, payload, 4);
    DLog("APP_send(videoQuality)=" + std::to_string(result) + " 【" + did + "】[" +
         std::to_string(quality) + "]");
    return result;
}

int TQManagement::switchDoulCameraSensor(int32_t lens, const std::string& did) {
    uint8_t payload[8] = {static_cast<uint8_t>(lens & 0xFF)};
    return sendAddressed(did, 276, payload, 8);
}

int TQManagement::getCurrentLensWiththDeviceID(const std::string& did) {
    const uint8_t payload[4] = {};
    return sendAddressed(did, 278, payload, 4);
}

// The payload is an authentication record built from the camera's access key, with 0 where
// connectNow passes 1. It goes to the parent, with the camera as sub-device.
int TQManagement::wakeUpBatteryCam(const std::string& did) {
    const auto record = buildAuthRecordNow(CameraDataBridge::accessKeyWithCameraId(did), 0);
    return sendGateway(did, 144, record.data(), static_cast<int32_t>(record.size()));
}

int TQManagement::camSleep(const std::string& did) {
    const uint8_t payload[8] = {};
    return sendGateway(did, 146, payload, 8);
}

// Addressed to the given id itself with no sub-device, bypassing the parent lookup of
// sendAddressed; the two commands after it do the same.
int TQManagement::batterySingleUpgade(const std::string& did) {
    const uint8_t payload[4] = {};
    return sdk_->send(did, std::nullopt, 514, payload, 4);
}

int TQManagement::batterySingleRefactory(const std::string& did) {
    const uint8_t payload[4] = {};
    return sdk_->send(did, std::nullopt, 516, payload, 4);
}

int TQManagement::batterySingleSnapshot(const std::string& did) {
    const uint8_t payload[4] = {};
    return sdk_->send(did, std::nullopt, 518, payload, 4);
}

int TQManagement::remoteTFCardToggleWithCameraID(const std::string& did) {
    const uint8_t payload[8] = {};
    // The route depends on the camera type here, not on isBatteryCam: type 3 goes through its
    // parent, other types are addressed directly.
    if (CameraDataBridge::CameraType(did) == 3) {
        return sendGateway(did, 294, payload, 8);
    }
    return sdk_->send(did, std::nullopt, 294, payload, 8);
}

int TQManagement::openRemoteTFTcpConnection(const std::string& did) {
    // tsend is given a single id and no sub-device, so for a type 3 camera the parent's id stands
    // in for the camera.
    const std::string target =
        CameraDataBridge::CameraType(did) == 3 ? CameraDataBridge::batteryParentID(did) : did;
    return sdk_->tsend(target, 31);
}

int TQManagement::closeRemoteTFTcpConnection(const std::string& did) {
    // Must choose its target by the same rule as openRemoteTFTcpConnection, or the close would go
    // to a different device than the open.
    const std::string target =
        CameraDataBridge::CameraType(did) == 3 ? CameraDataBridge::batteryParentID(did) : did;
    return sdk_->tsend(target, 15);
}

bool TQManagement::isPlaying() const {
    std::lock_guard guard(stateMutex_);
    return isPlaying_;
}

std::string TQManagement::currentTalkDid() const {
    std::lock_guard guard(stateMutex_);
    return currentTalkDid_;
}

bool TQManagement::isTalking() const {
    // processRecordAudioBuf holds this lock while it encodes and sends, so the call may wait for a
    // block in progress.
    std::lock_guard guard(talkLock_);
    return talking_;
}
