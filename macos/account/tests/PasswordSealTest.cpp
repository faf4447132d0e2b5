// Password sealing of the account client, opened by PyNaCl (an implementation we did not write).
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "macos/account/UACNetManager.h"
#include "platform/crypto/Crypto.h"

// Seals passwords through the account client and has a separate NaCl implementation open them, so
// an error shared by the client's own sealing and opening could not hide. The accessor forwards to
// the client's static functions, and a Challenge supplies fresh server and client key pairs as
// Base64 text. Sealing takes the server's public and the client's secret key, while opening takes
// the opposite halves. The raw nonce goes into the seal and its text form goes to the opener. The
// remaining tests fix the text lengths, the alphabet, nonce uniqueness and the refusal of unusable
// keys.
struct UACNetManagerTestAccess {
    static std::optional<std::string> seal(const std::string& message,
                                           const std::optional<std::string>& serverPubKey,
                                           const std::optional<std::string>& clientSecretKey,
                                           const std::string& nonce) {
        return UACNetManager::encryptedMessage(message, serverPubKey, clientSecretKey, nonce);
    }
    static std::string nonce() { return UACNetManager::makeNonce(); }
    static std::string nonceText(const std::string& nonce) {
        return UACNetManager::nonceText(nonce);
    }
};

namespace {

using Access = UACNetManagerTestAccess;
using platform::Base64Form;

// Opens a sealed text the way the service does, from the texts as they travel: the sealed
// password and nonce in URL-safe Base64, the keys in standard Base64. Prints the message as
// hex, or "FAIL".
std::string openWithPyNaCl(const std::string& sealed, const std::string& nonce,
                           const std::string& clientPublic, const std::string& serverSecret) {
    // The script stands inside double quotes on the shell command line, so it uses only single
    // quotes itself. Its two box lines are one Python statement, which is why no newline separates
    // them.
    const std::string script =
        "import base64,sys\n"
        "from nacl.public import Box,PrivateKey,PublicKey\n"
        "s,n,cp,ss=sys.argv[1:5]\n"
        "try:\n"
        "  box=Box(PrivateKey(base64.b64decode(ss,validate=True)),"
        "PublicKey(base64.b64decode(cp,validate=True)))\n"
        "  print(box.decrypt(base64.urlsafe_b64decode(s),base64.urlsafe_b64decode(n)).hex())\n"
        "except Exception:\n"
        "  print('FAIL')\n";
    // Base64 text holds no single quote in either alphabet, so the four arguments need no
    // escaping. Their order must match the unpacking of sys.argv in the script.
    const std::string command = std::string(ZQ_PYTHON3) + " -c \"" + script + "\" '" + sealed +
                                "' '" + nonce + "' '" + clientPublic + "' '" + serverSecret + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return "popen failed";
    }
    std::string out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) {
        out += buffer;
    }
    pclose(pipe);
    // Python's print ends the line, and that ending has to go before the result can equal plain
    // hex. An opened empty password prints a bare newline and so becomes "".
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

// The two key pairs of one challenge, as the service hands them out.
struct Challenge {
    // Both pairs are made anew for each Challenge, so all four texts must come from the same
    // object to fit together.
    platform::BoxKeyPair server = platform::boxKeyPair();
    platform::BoxKeyPair client = platform::boxKeyPair();
    std::string serverPubKey() const { return platform::base64Encode(server.publicKey); }
    std::string clientSecretKey() const { return platform::base64Encode(client.secretKey); }
    std::string clientPublic() const { return platform::base64Encode(client.publicKey); }
    std::string serverSecret() const { return platform::base64Encode(server.secretKey); }
};

TEST(PasswordSeal, PyNaClOpensWhatIsSealedFromTheChallengeKeys) {
    // Passwords with every Base64 remainder, non-ASCII text and the empty password.
    const char* passwords[] = {"", "a", "ab", "abc", "secret", "pässwörd-ü", "x+y/z=w", "12345678"};
    for (const char* password : passwords) {
        SCOPED_TRACE(password);
        Challenge challenge;
        const std::string nonce = Access::nonce();
        const auto sealed =
            Access::seal(password, challenge.serverPubKey(), challenge.clientSecretKey(), nonce);
        ASSERT_TRUE(sealed);
        // The box adds 16 bytes to the message, and adding 2 before dividing by 3 rounds up to
        // whole Base64 groups. For "abc" that is 3 + 16 = 19 bytes, (19 + 2) / 3 = 7 groups and 28
        // characters. The size counts bytes, so a non-ASCII letter counts more than once.
        EXPECT_EQ(sealed->size(), ((std::string(password).size() + 16 + 2) / 3) * 4);
        EXPECT_EQ(openWithPyNaCl(*sealed, Access::nonceText(nonce), challenge.clientPublic(),
                                 challenge.serverSecret()),
                  platform::toHex(password));
    }
}

TEST(PasswordSeal, SixCharactersGiveThirtyTwoCharactersWithTwoPadsAndTheNonceNone) {
    Challenge challenge;
    const std::string nonce = Access::nonce();
    ASSERT_EQ(nonce.size(), 24u);
    const auto sealed =
        Access::seal("abc123", challenge.serverPubKey(), challenge.clientSecretKey(), nonce);
    ASSERT_TRUE(sealed);
    // 6 + 16 = 22 bytes are seven full groups and one byte over, hence 8 * 4 = 32 characters with
    // two pads. The 24 nonce bytes fill eight groups exactly and need no pad.
    EXPECT_EQ(sealed->size(), 32u);
    EXPECT_EQ(sealed->substr(30), "==");
    EXPECT_EQ(platform::base64Decode(*sealed, Base64Form::UrlSafePadded)->size(), 22u);
    const std::string text = Access::nonceText(nonce);
    EXPECT_EQ(text.size(), 32u);
    EXPECT_EQ(text.find('='), std::string::npos);
}

TEST(PasswordSeal, TextsUseTheUrlSafeAlphabet) {
    // Over many seals every Base64 character shows up; none may be "+" or "/".
    Challenge challenge;
    std::set<char> seen;
    // 200 rounds yield more than 13,000 characters, so a correct encoder missing "-" or "_" by
    // chance is practically impossible.
    for (int i = 0; i < 200; ++i) {
        const std::string nonce = Access::nonce();
        const auto sealed = Access::seal("password-" + std::to_string(i), challenge.serverPubKey(),
                                         challenge.clientSecretKey(), nonce);
        ASSERT_TRUE(sealed);
        seen.insert(sealed->begin(), sealed->end());
        const std::string text = Access::nonceText(nonce);
        seen.insert(text.begin(), text.end());
    }
    EXPECT_FALSE(seen.count('+'));
    EXPECT_FALSE(seen.count('/'));
    EXPECT_TRUE(seen.count('-'));
    EXPECT_TRUE(seen.count('_'));
}

// A set drops duplicates, so a single repeat among the 50 would leave 49. NaCl boxes lose their
// secrecy when a nonce is used twice with the same keys.
TEST(PasswordSeal, FreshNonceEachTime) {
    std::set<std::string> nonces;
    for (int i = 0; i < 50; ++i) {
        nonces.insert(Access::nonce());
    }
    EXPECT_EQ(nonces.size(), 50u);
}

TEST(PasswordSeal, KeysThatAreAbsentOrDoNotDecodeSealNothing) {
    Challenge challenge;
    const std::string nonce = Access::nonce();
    const std::string server = challenge.serverPubKey();
    const std::string client = challenge.clientSecretKey();
    // The same server key in the other alphabet, for the last check. The two alphabets differ only
    // in their final two characters.
    const std::string urlSafe =
        platform::base64Encode(challenge.server.publicKey, Base64Form::UrlSafePadded);
    // Apart from "neither", each case spoils one key and keeps the other usable, so a refusal can
    // be traced to that key. The two short keys are well-formed Base64 but decode to 16 and 31
    // bytes instead of the 32 a box key has.
    struct Case {
        const char* name;
        std::optional<std::string> server, client;
    } cases[] = {
        {"no server key", std::nullopt, client},
        {"no client key", server, std::nullopt},
        {"neither", std::nullopt, std::nullopt},
        {"empty server key", "", client},
        {"not Base64", "not base64!!", client},
        {"missing padding", server.substr(0, server.size() - 1), client},
        {"white space", " " + server, client},
        {"short key", platform::base64Encode(std::string(16, 'k')), client},
        {"short secret", server, platform::base64Encode(std::string(31, 's'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Access::seal("secret", c.server, c.client, nonce));
    }
    // The URL-safe form only decodes when it happens to use neither "-" nor "_".
    const bool plain = urlSafe.find_first_of("-_") == std::string::npos;
    // The key is random, so the expected outcome is worked out from its text on each run instead
    // of being fixed.
    EXPECT_EQ(Access::seal("secret", urlSafe, client, nonce).has_value(), plain);
}

}  // namespace
