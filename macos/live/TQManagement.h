#pragma once
// The device-session object: the one object that talks to the SDK's connection layer. It starts
// the layer with two callbacks, turns the layer's message and audio/video callbacks into calls
// on its delegate (the connection manager), connects a camera by its kind (LAN probe, live-stream
// token, rendezvous servers, authentication record), disconnects it, and sends every device
// command, talk-back included (microphone → G.711 A-law → message 266 every 80 ms).
//
// No Qt here: other programs reuse the commands and the talk path.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "macos/live/DeviceSdk.h"
#include "macos/live/TQPcmRecorder.h"
#include "platform/dispatch/Dispatch.h"

class AudioManagerTool;

class TQManagementProtocol {
  public:
    virtual ~TQManagementProtocol() = default;
    // Every device message and every state report (153); on the SDK's threads.
    virtual void TQReceiveMsgDataWithSN(const char* /*did*/, uint32_t /*type*/, const char* /*msg*/,
                                        uint32_t /*size*/, const char* /*subDid*/,
                                        int32_t /*channel*/) {}
    // Every audio/video frame (48-byte head and payload); on the SDK's receive thread.
    virtual void TQReceiveAVDataWithSN(const char* /*did*/, const char* /*data*/,
                                       uint32_t /*size*/) {}
    // The stream's local address from a live-stream token (cameras without the private stream).
    virtual void updateLocalPlayUrl(const std::string& /*did*/, bool /*isInLAN*/,
                                    const std::string& /*localUrl*/) {}
    // The layer refused a connect at once (no state will follow).
    virtual void TQConnectRefused(const std::string& /*did*/, int /*result*/) {}
};

class TQManagement : public std::enable_shared_from_this<TQManagement> {
  public:
    static constexpr int32_t kPcmBlock = 1280;  // 640 samples, 80 ms at 8000 Hz

    // Starts the layer (once per object; the program makes one).
    static std::shared_ptr<TQManagement> make(std::shared_ptr<DeviceSdk> sdk);
    ~TQManagement();

    void setDelegate(std::weak_ptr<TQManagementProtocol> delegate);
    // Stops the SDK (nothing in the program calls it: the SDK lives as long as the process).
    void deInitAPI();
    DeviceSdk& sdk() { return *sdk_; }

    void setSvervInfo(const std::string& did, const std::string& servers);
    void connectWithDeviceId(const std::string& did, const std::string& servers);
    int disConnectWithDeviceID(const std::string& did);

    void handleMsgRecv(const char* did, uint32_t type, const char* msg, uint32_t size,
                       const char* subDid, int32_t channel);
    void handleAvRecv(const char* did, const char* data, uint32_t size);

    // Device commands; each returns the send result.
    int playVideoDeviceId(const std::string& did, int32_t quality);
    int stopPlayVideoDeviceId(const std::string& did);
    int startPlayAudioWithDeviceId(const std::string& did);
    int stopPlayAudioWithDeviceId(const std::string& did);
    int startTalkWithDeviceId(const std::string& did);
    int stopTalkWithDeviceId(const std::string& did);
    // Starts capture (on the talk queue when called from the answer of the camera).
    int startSendTalkData();
    int turnPTZCommon(int32_t command, uint8_t param, const std::string& did);
    int turnPTZUpDeviceId(const std::string& did) { return turnPTZCommon(1, 0, did); }
    int turnPTZDownDeviceId(const std::string& did) { return turnPTZCommon(2, 0, did); }
    int turnPTZLeftDeviceId(const std::string& did) { return turnPTZCommon(3, 0, did); }
    int turnPTZRightDeviceId(const std::string& did) { return turnPTZCommon(4, 0, did); }
    int turnPTZUpContinueDeviceId(const std::string& did) { return turnPTZCommon(1, 1, did); }
    int turnPTZDownContinueDeviceId(const std::string& did) { return turnPTZCommon(2, 1, did); }
    int turnPTZLeftContinueDeviceId(const std::string& did) { return turnPTZCommon(3, 1, did); }
    int turnPTZRightContinueDeviceId(const std::string& did) { return turnPTZCommon(4, 1, did); }
    int turnContinueStopDeviceId(const std::string& did) { return turnPTZCommon(0, 1, did); }
    int ZoomInStartDeviceId(const std::string& did) { return turnPTZCommon(0x60, 1, did); }
    int ZoomOutStartDeviceId(const std::string& did) { return turnPTZCommon(0x61, 1, did); }
    int FocusInStartDeviceId(const std::string& did) { return turnPTZCommon(0x62, 1, did); }
    int FocusOutStartDeviceId(const std::string& did) { return turnPTZCommon(0x63, 1, did); }
    int ZoomFocusStopDeviceId(const std::string& did) { return turnPTZCommon(0x64, 1, did); }
    int changeVideoWithCameraID(const std::string& did, int32_t quality);
    int switchDoulCameraSensor(int32_t lens, const std::string& did);
    int switchToLFocus(const std::string& did) { return switchDoulCameraSensor(1, did); }
    int switchToSFocus(const std::string& did) { return switchDoulCameraSensor(0, did); }
    int getCurrentLensWiththDeviceID(const std::string& did);
    int wakeUpBatteryCam(const std::string& did);
    int camSleep(const std::string& did);
    int batterySingleUpgade(const std::string& did);
    int batterySingleRefactory(const std::string& did);
    int batterySingleSnapshot(const std::string& did);
    int remoteTFCardToggleWithCameraID(const std::string& did);
    int openRemoteTFTcpConnection(const std::string& did);
    int closeRemoteTFTcpConnection(const std::string& did);

    // One filled capture buffer (the capture thread).
    void processRecordAudioBuf(const uint8_t* data, uint32_t size);

    bool isPlaying() const;
    std::string currentTalkDid() const;
    bool isTalking() const;

    // Waits until the capture starts and stops handed to the talk queue so far have run.
    void flushTalkQueue();

  private:
    explicit TQManagement(std::shared_ptr<DeviceSdk> sdk);
    void teardownRecorder();
    void initAPI();
    // Video, audio and talk commands: a battery camera through its gateway.
    int sendAddressed(const std::string& did, int32_t type, const uint8_t* data, int32_t length);
    int sendGateway(const std::string& did, int32_t type, const uint8_t* data, int32_t length);
    void connectNow(const std::string& did, const std::string& key, int32_t flags,
                    const std::optional<std::string>& lan);

    static int cb_recv_msg(const char* did, uint32_t type, const char* payload, uint32_t size,
                           const char* subDid, uint8_t channel, void* userData);
    static int cb_recv_av(const char* did, const char* frame, uint32_t size, void* userData,
                          uint8_t channel);
    static void RecordAudioBuffer_Callback(void* userData, const uint8_t* data, uint32_t size);

    std::shared_ptr<DeviceSdk> sdk_;
    tagAPP_ENV sCallback_{};
    // Capture starts and stops run here, in order, never inside an SDK callback.
    std::shared_ptr<platform::dispatch::Queue> talkQueue_;

    mutable std::mutex stateMutex_;
    std::weak_ptr<TQManagementProtocol> delegate_;
    bool isPlaying_ = false;
    std::string currentTalkDid_;

    // Talk-back: the talk lock serialises the start of capture, its teardown and each step.
    mutable std::mutex talkLock_;
    std::unique_ptr<TQPcmRecorder> recorder_;
    bool talking_ = false;
    AudioManagerTool* m_pAudioHandleG711 = nullptr;
    std::array<uint8_t, 1280> m_pAudioG711aDataBuffer{};
    std::array<uint8_t, 2560> m_pAudioPCMDataBuffer{};
    int32_t bufferDataSize = 0;
};
