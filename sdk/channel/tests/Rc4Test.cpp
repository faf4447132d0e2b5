// RC4 against the RFC 6229 test vectors and, for the whole keystream, against OpenSSL's RC4.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ChannelTestSupport.h"
#include "RC4.h"

namespace {

// Checks the cipher from three sides: published keystream bytes, a long keystream compared with
// the openssl command, and a round trip through the two states of one context. Keys and expected
// bytes are written as hex text, which fromHex turns into bytes two digits at a time, and
// keystream produces the output to compare.
std::vector<uint8_t> fromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// RC4 XORs its keystream onto the input, so encrypting n zero bytes yields the keystream itself.
// It always starts at offset 0 because the key is set afresh.
std::vector<uint8_t> keystream(const std::vector<uint8_t>& key, size_t n) {
    RC4_CTX ctx;
    EXPECT_TRUE(RC4_SetKey(&ctx, key.data(), key.size()));
    std::vector<uint8_t> zero(n, 0), out(n, 0);
    RC4_Crypt(&ctx.enc, zero.data(), out.data(), n);
    return out;
}

// RFC 6229, section 2: keystream bytes at offsets 0 and 16 for the keys 0x0102...
struct Vector {
    const char* key;
    size_t offset;
    const char* bytes;
};
const Vector kVectors[] = {
    {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
    {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
    {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
    {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
};

TEST(Rc4, Rfc6229Vectors) {
    for (const Vector& v : kVectors) {
        // The cipher cannot jump ahead: for offset 16 it makes 32 bytes, and the first 16 are cut
        // off below.
        std::vector<uint8_t> ks = keystream(fromHex(v.key), v.offset + 16);
        std::vector<uint8_t> part(ks.begin() + static_cast<long>(v.offset), ks.end());
        EXPECT_EQ(part, fromHex(v.bytes)) << v.key << " @" << v.offset;
    }
}

// The vectors' later offsets (up to 4096) checked against OpenSSL's legacy RC4.
TEST(Rc4, WholeKeystreamMatchesOpenssl) {
    // 4112 is 4096 + 16, enough to cover the 16-byte block at offset 4096.
    const std::string zeros = testing::TempDir() + "/rc4-zeros-" + std::to_string(getpid());
    chtest::writeFile(zeros, std::string(4112, '\0'));
    // Cipher name and hex key, split at the colon; rc4-40 takes the 5-byte key, rc4 the 16-byte
    // one.
    for (const char* cipher : {"rc4-40:0102030405", "rc4:0102030405060708090a0b0c0d0e0f10"}) {
        std::string spec = cipher;
        std::string name = spec.substr(0, spec.find(':'));
        std::string key = spec.substr(spec.find(':') + 1);
        std::string out;
        // OpenSSL 3 keeps RC4 in its legacy provider. -K passes the raw key, so no password
        // derivation or salt alters the output.
        int rc = chtest::run(std::string(ZQ_OPENSSL) + " enc -" + name +
                                 " -provider legacy -provider default -nosalt -K " + key + " -in " +
                                 zeros + " 2>/dev/null",
                             &out);
        if (rc != 0 || out.size() != 4112) {
            GTEST_SKIP() << "OpenSSL offers no RC4 here";
        }
        std::vector<uint8_t> ours = keystream(fromHex(key), 4112);
        EXPECT_EQ(ours, std::vector<uint8_t>(out.begin(), out.end())) << name;
    }
    std::remove(zeros.c_str());
}

TEST(Rc4, DecryptingStateUndoesTheEncryptingOne) {
    const std::string key = "device-access-key";
    RC4_CTX ctx;
    ASSERT_TRUE(RC4_SetKey(&ctx, reinterpret_cast<const uint8_t*>(key.data()), key.size()));
    std::string text = "pan and tilt";
    std::string wire(text.size(), '\0');
    RC4_Crypt(&ctx.enc, reinterpret_cast<const uint8_t*>(text.data()),
              reinterpret_cast<uint8_t*>(wire.data()), text.size());
    EXPECT_NE(wire, text);
    // RC4_SetKey prepared both states from the same key, and encrypting moved only enc forward, so
    // dec still starts at offset 0. Source and destination are the same buffer here, which
    // RC4_Crypt must allow.
    RC4_Crypt(&ctx.dec, reinterpret_cast<const uint8_t*>(wire.data()),
              reinterpret_cast<uint8_t*>(wire.data()), wire.size());
    EXPECT_EQ(wire, text);
    // A key schedule needs 1 to 256 key bytes.
    uint8_t big[257] = {};
    EXPECT_FALSE(RC4_SetKey(&ctx, big, 0));
    EXPECT_FALSE(RC4_SetKey(&ctx, big, 257));
    EXPECT_TRUE(RC4_SetKey(&ctx, big, 256));
}

}  // namespace
