/*
 * Sets up and runs the RC4 stream cipher: one key schedule fills the encrypting and decrypting
 * states alike, and each crypt call advances one of them.
 */
#include "RC4.h"

#include <utility>

namespace {

void schedule(RC4_STATE& st, const uint8_t* key, size_t keyLength) {
    for (int k = 0; k < 256; ++k) {
        st.S[k] = static_cast<uint8_t>(k);
    }
    uint8_t j = 0;
    for (int k = 0; k < 256; ++k) {
        // A short key repeats: with 5 key bytes, k = 7 takes key[2].
        j = static_cast<uint8_t>(j + st.S[k] + key[static_cast<size_t>(k) % keyLength]);
        std::swap(st.S[k], st.S[j]);
    }
    st.i = 0;
    st.j = 0;
}

}  // namespace

bool RC4_SetKey(RC4_CTX* ctx, const uint8_t* key, size_t keyLength) {
    if (ctx == nullptr || key == nullptr || keyLength == 0 || keyLength > 256) {
        return false;
    }
    schedule(ctx->enc, key, keyLength);
    ctx->dec = ctx->enc;
    return true;
}

void RC4_Crypt(RC4_STATE* st, const uint8_t* in, uint8_t* out, size_t length) {
    uint8_t i = st->i;
    uint8_t j = st->j;
    for (size_t n = 0; n < length; ++n) {
        i = static_cast<uint8_t>(i + 1);
        j = static_cast<uint8_t>(j + st->S[i]);
        std::swap(st->S[i], st->S[j]);
        out[n] = in[n] ^ st->S[static_cast<uint8_t>(st->S[i] + st->S[j])];
    }
    // Saving the position lets calls continue one stream: 10 bytes and then 20 encrypt like 30 at
    // once.
    st->i = i;
    st->j = j;
}
