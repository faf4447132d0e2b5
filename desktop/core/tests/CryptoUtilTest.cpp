// Password sealing, checked against PyNaCl: boxes we seal open there, and boxes sealed there
// with the same keys and nonce are byte for byte ours.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "desktop/core/RecordIo.h"
#include "desktop/core/crypto_util.h"
#include "platform/crypto/Crypto.h"

namespace nimbrel {
namespace {

// Runs the PyNaCl oracle with one request.
Json oracle(const Json& request) {
    // The request's address is part of the name, so requests alive at the same time in this
    // process write to different files.
    const std::string input = ::testing::TempDir() + "/nacl_request_" +
                              std::to_string(reinterpret_cast<uintptr_t>(&request)) + ".json";
    {
        // The inner block closes the stream, which flushes the JSON to disk before the shell opens
        // the file as the script's input.
        std::ofstream out(input);
        out << request.dump();
    }
    const std::string command = std::string(ZQ_PYTHON3) + " " + ZQ_SOURCE_DIR +
                                "/desktop/core/tests/nacl_oracle.py < " + input;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    size_t n;
    // EXPECT_NE above does not end the function, so a failed popen has to be checked again here.
    // Reading to the end before pclose also keeps the script from blocking on a full pipe.
    while (pipe != nullptr && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, n);
    }
    if (pipe != nullptr) {
        EXPECT_EQ(pclose(pipe), 0) << output;
    }
    std::remove(input.c_str());
    // Output that is not JSON gives a discarded value instead of an exception. It contains no
    // "message", so the opening test stops at its assertion and prints the value.
    return Json::parse(output, nullptr, false);
}

// Keys, nonces and messages are arbitrary bytes, which a JSON string cannot carry unless they
// happen to be valid UTF-8.
std::string b64(std::string_view bytes) {
    return platform::base64Encode(bytes);
}

// Kept raw rather than encoded so that a test can shorten or lengthen a key before encoding it.
struct Keys {
    std::string serverPublic, serverSecret, clientPublic, clientSecret;  // raw bytes
};

// Sealing takes the client's secret and the server's public key; opening takes the opposite
// halves. The initializer must follow the field order of Keys, since all four are plain strings.
Keys makeKeys() {
    const auto server = platform::boxKeyPair();
    const auto client = platform::boxKeyPair();
    return {server.publicKey, server.secretKey, client.publicKey, client.secretKey};
}

TEST(CryptoUtilTest, SealedPasswordsOpenWithPyNaCl) {
    const Keys keys = makeKeys();
    // The explicit length 10 counts the NUL (3 + 1 + 6); without it the string would end at "nul".
    const std::string passwords[] = {"", "hunter22", "correct horse \xC3\xBC",
                                     std::string("nul\0inside", 10), std::string(300, 'x')};
    for (const std::string& password : passwords) {
        const std::string nonce = crypto_util::newNonce();
        ASSERT_EQ(nonce.size(), 24u);
        std::string error;
        auto sealed = crypto_util::encrypt(password, nonce, b64(keys.clientSecret),
                                           b64(keys.serverPublic), &error);
        ASSERT_TRUE(sealed) << error;
        const auto bytes = platform::base64Decode(*sealed);
        ASSERT_TRUE(bytes);
        // A box adds a 16-byte authenticator to the message, so the 8 bytes of "hunter22" become
        // 24.
        EXPECT_EQ(bytes->size(), password.size() + 16);

        Json opened = oracle({{"op", "open"},
                              {"serverSecret", b64(keys.serverSecret)},
                              {"clientPublic", b64(keys.clientPublic)},
                              {"nonce", b64(nonce)},
                              {"sealed", *sealed}});
        ASSERT_TRUE(opened.contains("message")) << opened.dump();
        // The message comes back in base64, so the NUL and the UTF-8 bytes are compared exactly.
        EXPECT_EQ(*platform::base64Decode(opened["message"].get<std::string>()), password);
    }
}

// Sealing has no randomness beyond the nonce, so equal keys, nonce and message must give equal
// bytes. The keys are new on each run, but both sides get the same ones.
TEST(CryptoUtilTest, SameBytesAsPyNaClForFixedKeysAndNonce) {
    const Keys keys = makeKeys();
    const std::string nonce(24, '\x07');
    const std::string password = "p\xC3\xA4ssw0rd!";  // "pässw0rd!" in UTF-8
    Json reference = oracle({{"op", "seal"},
                             {"clientSecret", b64(keys.clientSecret)},
                             {"serverPublic", b64(keys.serverPublic)},
                             {"nonce", b64(nonce)},
                             {"message", b64(password)}});
    auto sealed =
        crypto_util::encrypt(password, nonce, b64(keys.clientSecret), b64(keys.serverPublic));
    ASSERT_TRUE(sealed);
    EXPECT_EQ(*sealed, reference["sealed"].get<std::string>());
}

TEST(CryptoUtilTest, LengthsAndFreshNonces) {
    const Keys keys = makeKeys();
    auto eight = crypto_util::encrypt("abcdefgh", crypto_util::newNonce(), b64(keys.clientSecret),
                                      b64(keys.serverPublic));
    ASSERT_TRUE(eight);
    // 8 + 16 = 24 bytes, a multiple of three, so base64 gives 32 characters without padding.
    EXPECT_EQ(eight->size(), 32u);
    EXPECT_EQ(eight->find('='), std::string::npos);
    auto empty = crypto_util::encrypt("", crypto_util::newNonce(), b64(keys.clientSecret),
                                      b64(keys.serverPublic));
    ASSERT_TRUE(empty);
    // Only the 16-byte authenticator remains, and base64 rounds it up to six groups of four
    // characters.
    EXPECT_EQ(empty->size(), 24u);
    auto again = crypto_util::encrypt("abcdefgh", crypto_util::newNonce(), b64(keys.clientSecret),
                                      b64(keys.serverPublic));
    // Same password and keys, so the difference comes from the nonce alone.
    EXPECT_NE(*eight, *again);
    EXPECT_NE(crypto_util::newNonce(), crypto_util::newNonce());
}

TEST(CryptoUtilTest, MalformedKeysFail) {
    const Keys keys = makeKeys();
    const std::string nonce = crypto_util::newNonce();
    // In order: a secret that is not base64, a 31-byte public key, a 33-byte secret, an empty
    // public key and a 23-byte nonce. The other arguments of each case are well formed, so the
    // refusal comes from the one that is not.
    struct Case {
        std::string secret, pub, nonce;
    } cases[] = {
        {"not base64!", b64(keys.serverPublic), nonce},
        {b64(keys.clientSecret), b64(keys.serverPublic.substr(0, 31)), nonce},
        {b64(keys.clientSecret + "x"), b64(keys.serverPublic), nonce},
        {b64(keys.clientSecret), "", nonce},
        {b64(keys.clientSecret), b64(keys.serverPublic), nonce.substr(0, 23)},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(crypto_util::encrypt("pw", c.nonce, c.secret, c.pub, &error));
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace nimbrel
