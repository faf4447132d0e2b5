// Device channel frames and the layer's send and receive calls.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ChannelInternal.h"

// Scratch space shared by all connections. APPT_send fills gs_pTmpBuf under the work lock;
// APP_send and APP__sendMessage build their frames in gs_pSendBuf, which APP_send covers with the
// map lock.
extern std::vector<uint8_t> gs_pTmpBuf;
extern std::vector<uint8_t> gs_pSendBuf;

namespace {

// The prefix form carries 24 bits of length.
constexpr uint32_t kMaxPrefixed = 0xFFFFFF;

// Encrypts `length` bytes with a fresh key schedule (every payload starts at the beginning
// of the keystream); the cipher lock is held by the caller.
void encryptSend(const tagAPP_CONN* c, const uint8_t* in, uint8_t* out, size_t length) {
    if (RC4_SetKey(&gs_sGlobal.rc4Send, c->key, static_cast<size_t>(c->nKeyLen))) {
        RC4_Crypt(&gs_sGlobal.rc4Send.enc, in, out, length);
    } else {
        std::memmove(out, in, length);
    }
}

// The record of an id with an open session, looked up with the map lock held.
tagAPP_CONN* openRecord(const char* did) {
    // A record can exist without a session, marked by a negative handle; callers get the same null
    // for it as for an unknown id. The pointer is good only while the map lock stays held.
    tagAPP_CONN* c = APP__find(did);
    return c != nullptr && c->hSessionHandle >= 0 ? c : nullptr;
}

}  // namespace

// Builds an "HH01" frame, head first and payload behind it, and returns what JX_Send returns. It
// takes no map lock itself: APP_send calls it with that lock held, which protects both c and the
// frame buffer.
int APP__sendMessage(tagAPP_CONN* c, const char* subDid, int32_t type, const char* buffer,
                     int32_t length) {
    // The sum is made in 64 bits because a length near the 32-bit maximum would overflow once the
    // head is added. Negative lengths must be refused before the cast to size_t below.
    if (length < 0 || (length > 0 && buffer == nullptr) ||
        static_cast<int64_t>(length) + APP_HEAD_SIZE > MAX_AV_BUF) {
        return ERR_APP_INVALID_ARG;
    }
    const size_t total = static_cast<size_t>(length) + APP_HEAD_SIZE;
    // Growth discards the old contents, which is fine because head and payload are both written
    // anew for each frame.
    if (total > gs_pSendBuf.size()) {
        gs_pSendBuf.assign(total, 0);
    }
    uint8_t* frame = gs_pSendBuf.data();
    tagMSG_HEAD head{};
    std::memcpy(head.tag, "HH01", 4);
    if (subDid != nullptr) {
        // An id that fills the field gets no terminator; a shorter one is followed by the zeros of
        // the initialised head.
        std::memcpy(head.szSubDID, subDid, strnlen(subDid, sizeof head.szSubDID));
    }
    head.nChannel = APP_CHANNEL_FRAMED;
    head.nEncMsg = gs_sGlobal.env.nEncryMethodOfMsg;
    head.nEncAV = c->bEncAV;
    head.nMsgType = static_cast<uint16_t>(type);
    head.nDataSize = static_cast<uint32_t>(length);
    std::memcpy(frame, &head, sizeof head);
    if (length > 0) {
        const auto* in = reinterpret_cast<const uint8_t*>(buffer);
        if (c->bEncMsg == 1 && c->key[0] != 0) {
            // The map lock is not enough here: APPT_send uses the same rc4Send state without
            // holding it.
            std::lock_guard<std::mutex> cipher(gs_sGlobal.cipherLock);
            encryptSend(c, in, frame + APP_HEAD_SIZE, static_cast<size_t>(length));
        } else {
            std::memcpy(frame + APP_HEAD_SIZE, in, static_cast<size_t>(length));
        }
    }
    return JX_Send(c->hSessionHandle, reinterpret_cast<const char*>(frame), static_cast<int>(total),
                   APP_CHANNEL_FRAMED);
}

int APP_send(const char* did, const char* subDid, int32_t type, const char* buffer, int32_t length,
             uint8_t channel) {
    if (!gs_bInit) {
        return ERR_APP_NOT_INITIALIZED;
    }
    if (did == nullptr || (channel != 0 && channel != 1 && channel != APP_CHANNEL_FRAMED)) {
        return ERR_APP_INVALID_ARG;
    }
    // Held until return, since the record and gs_pSendBuf are in use right up to JX_Send.
    std::lock_guard<std::mutex> mapLock(gs_sGlobal.mapLock);
    tagAPP_CONN* c = openRecord(did);
    if (c == nullptr) {
        return ERR_APP_NO_CONNECTION;
    }
    // On these channels the caller's bytes go out as they are, with no head and no encryption
    // added. A length of 16777215 passes and 16777216 is refused.
    if (channel == 0 || channel == 1) {
        // Refused rather than cut: the prefix holds 24 bits of length.
        if (length < 0 || static_cast<uint32_t>(length) > kMaxPrefixed) {
            return ERR_APP_INVALID_ARG;
        }
        return JX_Send(c->hSessionHandle, buffer, length, channel);
    }
    // Here length counts head and payload together, while APP__sendMessage takes the payload
    // length alone. The type only selects this path and is not written into the frame.
    if (type == MSG_TALK_AUDIO_FRAME || type == MSG_TALK_AUDIO_FRAME2) {
        // A whole "HH02" frame built by the caller. It is completed in the layer's own frame
        // buffer; the caller's buffer is left as it was.
        if (buffer == nullptr || length < APP_HEAD_SIZE || length > MAX_AV_BUF) {
            return ERR_APP_INVALID_ARG;
        }
        const size_t total = static_cast<size_t>(length);
        if (total > gs_pSendBuf.size()) {
            gs_pSendBuf.assign(total, 0);
        }
        uint8_t* frame = gs_pSendBuf.data();
        std::memcpy(frame, buffer, total);
        // Written after the copy so that it overrides the caller's tag; the receiving parser
        // chooses the frame form by these four bytes.
        std::memcpy(frame, "HH02", 4);
        if (subDid != nullptr) {
            // The field is cleared first so that a shorter id leaves no tail of the caller's bytes
            // behind it.
            std::memset(frame + 26, 0, 18);
            std::memcpy(frame + 26, subDid, strnlen(subDid, 18));
        } else {
            // One zero byte makes the id an empty string; the other 17 bytes stay as the caller
            // set them.
            frame[26] = 0;
        }
        frame[4] = APP_CHANNEL_FRAMED;
        if (c->bEncAV == 1) {
            // As on receipt, at most the first 2048 payload bytes are encrypted.
            size_t n = std::min<size_t>(total - APP_HEAD_SIZE, APP_WORK_BUF);
            std::lock_guard<std::mutex> cipher(gs_sGlobal.cipherLock);
            // Only the first n bytes pass through sendWork and back. Of a 5000-byte payload, 2048
            // are replaced and the other 2952 stay as copied from the caller.
            encryptSend(c, frame + APP_HEAD_SIZE, c->sendWork.get(), n);
            std::memcpy(frame + APP_HEAD_SIZE, c->sendWork.get(), n);
        }
        return JX_Send(c->hSessionHandle, reinterpret_cast<const char*>(frame),
                       static_cast<int>(total), APP_CHANNEL_FRAMED);
    }
    // Any other type has its head built for it, and buffer is then the payload alone.
    return APP__sendMessage(c, subDid, type, buffer, length);
}

namespace {

// What sending or receiving on a connection needs, copied out under the map lock so the work
// itself runs without it.
struct SessionKey {
    int handle = -1;
    uint8_t key[APP_KEY_SIZE] = {};
    int32_t keyLen = 0;
    uint8_t encAV = 0;
};

// Fills out only when it returns true; otherwise the handle keeps its -1.
bool sessionKeyOf(const char* did, SessionKey& out) {
    std::lock_guard<std::mutex> mapLock(gs_sGlobal.mapLock);
    tagAPP_CONN* c = openRecord(did);
    if (c == nullptr) {
        return false;
    }
    out.handle = c->hSessionHandle;
    std::memcpy(out.key, c->key, sizeof out.key);
    out.keyLen = c->nKeyLen;
    out.encAV = c->bEncAV;
    return true;
}

}  // namespace

// Sends on channel 1 behind a 4-byte prefix: three length bytes, lowest first, then the flag.
int APPT_send(const char* did, const char* data, uint32_t length, uint8_t flag) {
    if (!gs_bInit) {
        return ERR_APP_NOT_INITIALIZED;
    }
    if (did == nullptr || length > kMaxPrefixed || (length > 0 && data == nullptr)) {
        return ERR_APP_INVALID_ARG;
    }
    SessionKey session;
    if (!sessionKeyOf(did, session)) {
        return ERR_APP_NO_CONNECTION;
    }
    // Guards gs_pTmpBuf until the send is done. The map lock has already been released, so a slow
    // send here does not hold up lookups.
    std::lock_guard<std::mutex> work(gs_sGlobal.workLock);
    const size_t total = static_cast<size_t>(length) + 4;
    if (total > gs_pTmpBuf.size()) {
        gs_pTmpBuf.assign(total, 0);
    }
    uint8_t* out = gs_pTmpBuf.data();
    // A length of 70000 is 0x011170 and goes out as 0x70, 0x11, 0x01.
    out[0] = static_cast<uint8_t>(length);
    out[1] = static_cast<uint8_t>(length >> 8);
    out[2] = static_cast<uint8_t>(length >> 16);
    out[3] = flag;
    if (length > 0) {
        std::memcpy(out + 4, data, length);
        if (session.encAV == 1 && session.key[0] != 0) {
            std::lock_guard<std::mutex> cipher(gs_sGlobal.cipherLock);
            if (RC4_SetKey(&gs_sGlobal.rc4Send, session.key, static_cast<size_t>(session.keyLen))) {
                // Works in place behind the prefix, which stays readable; payload bytes past
                // APP_WORK_BUF also stay plain.
                RC4_Crypt(&gs_sGlobal.rc4Send.enc, out + 4, out + 4,
                          std::min<size_t>(length, APP_WORK_BUF));
            }
        }
    }
    // The total includes the prefix, so a 100-byte payload is sent as 104 bytes.
    return JX_SendWithChannel(session.handle, 1, reinterpret_cast<const char*>(out),
                              static_cast<int>(total));
}

int APP_sendWithChannel(const char* did, uint8_t channel, const char* data, int32_t length) {
    // Channels 0 to 2 are refused; the higher ones carry the data unchanged, without prefix or
    // encryption.
    if (channel <= 2 || did == nullptr || data == nullptr) {
        return ERR_APP_INVALID_ARG;
    }
    if (!gs_bInit) {
        return ERR_APP_NOT_INITIALIZED;
    }
    std::lock_guard<std::mutex> mapLock(gs_sGlobal.mapLock);
    tagAPP_CONN* c = openRecord(did);
    if (c == nullptr) {
        return ERR_APP_NO_CONNECTION;
    }
    return JX_SendWithChannel(c->hSessionHandle, channel, data, length);
}

int APPT_recv(const char* did, char* buffer, int32_t* length, int32_t timeout_ms, uint8_t* flag) {
    if (!gs_bInit) {
        return ERR_APP_NOT_INITIALIZED;
    }
    if (did == nullptr) {
        return ERR_APP_INVALID_ARG;
    }
    SessionKey session;
    if (!sessionKeyOf(did, session)) {
        return ERR_APP_NO_CONNECTION;
    }
    // With no buffer, no length and no wait, the call is a query: it returns the number of bytes
    // waiting on channel 1 and reads nothing.
    if (buffer == nullptr && (length == nullptr || *length == 0) && timeout_ms == 0) {
        return JX_GetP2PBufSizeUsedWithChannel(session.handle, 1, 1);
    }
    // May wait up to timeout_ms, so it runs before the receive lock is taken; otherwise the
    // receive threads would stand still meanwhile.
    int rc = JX_RecvWithChannel(session.handle, 1, buffer, length, timeout_ms, flag);
    if (rc == 0 && length != nullptr && *length > 0 && session.encAV == 1) {
        // rc4Recv is shared with the receive threads, which decrypt under this same lock.
        std::lock_guard<std::mutex> recvLock(gs_sGlobal.recvLock);
        if (RC4_SetKey(&gs_sGlobal.rc4Recv, session.key, static_cast<size_t>(session.keyLen))) {
            auto* p = reinterpret_cast<uint8_t*>(buffer);
            // The keystream starts afresh on each call, so the result is right only if buffer
            // begins where an encrypted payload begins. The limit matches the one in APPT_send.
            RC4_Crypt(&gs_sGlobal.rc4Recv.dec, p, p,
                      std::min<size_t>(static_cast<size_t>(*length), APP_WORK_BUF));
        }
    }
    return rc;
}
