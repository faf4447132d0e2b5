// The device connection layer of the device SDK (prefixes APP_, APPT_, UTI_): one connection
// record per device id, a connect thread per connect, the framed device channel ("HH01" to
// "HH04" and the older 4-byte prefix form), authentication, and three receive threads that
// hand device messages and audio/video frames to the application's two callbacks.
#pragma once

#include <cstdint>

// Return codes of the layer; other negative values are the transport's, passed through.
#define ERR_APP_NOT_INITIALIZED (-201)
#define ERR_APP_INVALID_ARG (-202)
#define ERR_APP_NO_CONNECTION (-204)
#define ERR_APP_ALREADY_CONNECTED (-205)
#define ERR_APP_NOT_SUPPORTED (-300)

#define APP_API_VERSION 0x01020202u

// Frames: every head is 48 bytes, little-endian, followed by its payload.
#define APP_HEAD_SIZE 48
#define MAX_AV_BUF 524288
#define APP_AUTH_SIZE 32

// Messages of the connection layer itself.
#define MSG_AUTH 150
#define MSG_AUTH_RESP 151
#define MSG_CONN_STATUS 153
// Talk-back audio frames sent whole ("HH02" head filled by the caller) through APP_send.
#define MSG_TALK_AUDIO_FRAME 266
#define MSG_TALK_AUDIO_FRAME2 298

// The channel byte of connection-state messages and of framed audio/video deliveries.
#define APP_CHANNEL_FRAMED 127

enum E_CONN_STATUS : int32_t {
    E_CONN_STATUS_UNKNOWN = 0,
    E_CONN_STATUS_CONNECTING = 1,
    E_CONN_STATUS_WRONG_TOKEN = 2,
    E_CONN_STATUS_EXCEED_MAX_USER = 3,
    E_CONN_STATUS_OFFLINE = 4,
    E_CONN_STATUS_TIMEOUT = 5,
    E_CONN_STATUS_DISCONNECT = 6,
    E_CONN_STATUS_CONNECTED = 10,
};

// Connection mode in a state report: 1 P2P (direct or LAN), 2 relay, 0 unknown.
enum E_CONN_MODE : uint8_t { E_CONN_MODE_UNKNOWN = 0, E_CONN_MODE_P2P = 1, E_CONN_MODE_RELAY = 2 };

// Message callback: (device id, message type, payload, payload size, sub-device id or null,
// channel byte, user data). The payload points into the layer's receive buffer and is valid
// only during the call. Called on the layer's threads; must not call APP_disconnect.
typedef int (*APP_CB_MSG)(const char* did, uint32_t type, const char* payload, uint32_t size,
                          const char* subDid, uint8_t channel, void* userData);
// Audio/video callback: (device id, whole frame (48-byte head and payload; for the old prefix
// form the bare payload), size, user data, channel byte).
typedef int (*APP_CB_AV)(const char* did, const char* frame, uint32_t size, void* userData,
                         uint8_t channel);

struct tagAPP_ENV {
    uint8_t bAutoReconnect;     // kept, not used by the layer
    uint8_t nEncryMethodOfMsg;  // 1: message payloads RC4-encrypted
    uint8_t nEncryMethodOfAV;   // 1: audio/video payloads RC4-encrypted
    char reserve[5];
    APP_CB_MSG pCbMsg;
    void* pMsgUserData;
    APP_CB_AV pCbAv;
    void* pAvUserData;
};

#pragma pack(push, 1)
// Message head "HH01".
struct tagMSG_HEAD {
    char tag[4];      // "HH01"
    uint8_t nEncMsg;  // 1: payload RC4-encrypted by the sender
    uint8_t nEncAV;   // audio/video encryption flag of the connection
    uint16_t nMsgType;
    uint32_t nDataSize;  // payload length
    char szSubDID[18];   // empty when the message is for the device itself
    uint8_t nChannel;    // 127 in every frame this layer builds
    uint8_t reserve[17];
};

// The parameters of an "HH02" frame: two 16-bit values for video; sample rate, bits per
// sample and channel count for audio.
union tagUNION_AV_PARAM {
    struct {
        uint16_t nParam1;
        uint16_t nParam2;
    } video;
    struct {
        uint16_t nSampleRate;
        uint8_t nBitsPerSample;
        uint8_t nChannels;
    } audio;
};

// Audio/video head "HH02".
struct tagAVHead {
    char tag[4];          // "HH02"
    uint8_t nMode;        // 127 in frames sent by APP_send
    uint8_t nStreamFlag;  // bits 0-1: set to 1 on frames that arrive on channel 2 or 3
    uint16_t nCodecID;    // 2 H.264, 3 H.265, 258 G.711 A-law, 259 AAC
    tagUNION_AV_PARAM param;
    int32_t nDataSize;    // payload length
    uint64_t nTimeStamp;  // milliseconds
    uint8_t nFrameType;   // 0 key frame
    uint8_t nFrameRate;   // 0 unknown
    char szSubDID[18];
    uint32_t nSeqNo;
};

// Authentication record, sent as the payload of MSG_AUTH.
struct tagAPP_AUTH {
    uint8_t md5[16];  // MD5 of "%u:%u:%s" over t1, t2 and the access key
    uint32_t t1;
    uint32_t t2;
    uint8_t bSendAuth;   // 1: framed protocol, MSG_AUTH expected after the session opens
    uint8_t bEncryptAV;  // 1: audio/video payloads RC4-encrypted on this connection
    uint8_t reserve[6];
};
#pragma pack(pop)

static_assert(sizeof(tagMSG_HEAD) == APP_HEAD_SIZE, "message head is 48 bytes");
static_assert(sizeof(tagAVHead) == APP_HEAD_SIZE, "audio/video head is 48 bytes");
static_assert(sizeof(tagAPP_AUTH) == APP_AUTH_SIZE, "authentication record is 32 bytes");

int APP_init(tagAPP_ENV env);
void APP_uninit();
uint32_t APP_getAPIVersion();
int APP_setServInfo(const char* did, const char* serverList, const char* unused);
// Connect flags: 0x1 LAN, 0x2 P2P, 0x4 relay, 0x1000000 fast (see the transport).
int APP_connect(const char* did, const uint8_t* key, int keyLength, const uint8_t* auth,
                int32_t flags, const char* lanAddr);
int APP_disconnect(const char* did);
int APP_LANSearchStart();
int APP_LANSearchStop();

// Sending. Channel byte 0 or 1: the buffer in the old prefix form; 127: a framed message, or
// for types 266 and 298 a whole "HH02" frame that the caller built.
int APP_send(const char* did, const char* subDid, int32_t type, const char* buffer, int32_t length,
             uint8_t channel);
int APPT_send(const char* did, const char* data, uint32_t length, uint8_t flag);
int APP_sendWithChannel(const char* did, uint8_t channel, const char* data, int32_t length);
int APPT_recv(const char* did, char* buffer, int32_t* length, int32_t timeout_ms, uint8_t* flag);

// MD5 (RFC 1321) of a buffer into 16 bytes: 0, or -1 for a null buffer or output.
int UTI_md5(const uint8_t* data, uint32_t length, uint8_t out[16]);
// MD5 of a whole file as 32 lower-case hex digits and a terminating zero: 1, or 0 when the
// file cannot be read.
int UTI_md5File(const char* path, char out[33]);
