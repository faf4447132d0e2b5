/*
 * Checks the crypto functions against answers obtained elsewhere: published vectors, libsodium's
 * own Base64, the openssl command and a PyNaCl script. External programs are started through run,
 * which hands back exit status and output; binary values pass to and from the script as hex, so
 * the box tests also lean on toHex and unhex. The box fixture keeps only the status of its latest
 * script run, so a test has to look at it before calling the script again. Paths to the tools and
 * the source tree come in as macros.
 */
#include "platform/crypto/Crypto.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using platform::Base64Form;

// Reads two digits at a time: "0fa0" gives the bytes 0x0f and 0xa0. An odd last digit is dropped,
// and std::stoi throws on a pair that does not start like a number.
std::string unhex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

// Runs a command (arguments are only hex digits and fixed paths here) and gives its standard
// output with the trailing newline removed, and its exit status.
std::pair<int, std::string> run(const std::string& command) {
    std::string out;
    // popen hands the command to the shell, so the pipes and quotes used by the signature test
    // work.
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {-1, out};
    }
    std::array<char, 4096> buffer;
    // Appending by count keeps zero bytes. Reading to the end before pclose lets the child write
    // all its output instead of stopping on a closed pipe.
    while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) {
        out.append(buffer.data(), n);
    }
    const int status = pclose(pipe);
    // Strips as many newlines as there are at the end, not just one.
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    // A child ended by a signal has no exit code and gives -1, which no real exit code (0 to 255)
    // can equal.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// ---- digests --------------------------------------------------------------------------------

TEST(CryptoDigest, Sha256MatchesFips180Vectors) {
    struct Case {
        std::string message;
        const char* hex;
    };
    // The lengths matter: 56 bytes plus SHA-256's 9 bytes of minimum padding make 65, one more
    // than a 64-byte block, so that message spills into a second block. The last message spans
    // many blocks.
    const Case cases[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
         "lmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        // The failure text is cut to 20 characters so that the million-byte message is not
        // printed.
        EXPECT_EQ(platform::sha256Hex(c.message), c.hex) << c.message.substr(0, 20);
        EXPECT_EQ(platform::sha256(c.message), unhex(c.hex));
    }
}

TEST(CryptoDigest, HmacSha256MatchesRfc4231Vectors) {
    struct Case {
        // The key stands first here, while the hash functions take the data first, so the calls
        // below swap the two.
        std::string key, data;
        const char* hex;  // test case 5 gives only the first 128 bits
    };
    // The 131-byte keys exceed the 64-byte block, so HMAC hashes them before use; the shorter keys
    // are filled up with zeros.
    const Case cases[] = {
        {std::string(20, '\x0b'), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {unhex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd'),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {std::string(20, '\x0c'), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {std::string(131, '\xaa'),
         "This is a test using a larger than block-size key and a larger than block-size data. "
         "The key needs to be hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const Case& c : cases) {
        const std::string hex = platform::hmacSha256Hex(c.data, c.key);
        // Checked on its own because the next line compares only a prefix, which a truncated
        // result could also match.
        EXPECT_EQ(hex.size(), 64u);
        // The prefix is as long as the expected text: 32 digits for the truncated case, the full
        // 64 for the others.
        EXPECT_EQ(hex.substr(0, std::string_view(c.hex).size()), c.hex) << c.data;
        EXPECT_EQ(platform::toHex(platform::hmacSha256(c.data, c.key)), hex);
    }
    // An empty key is a valid key (zero-padded block), not an error.
    EXPECT_EQ(platform::hmacSha256Hex("", ""),
              "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

TEST(CryptoDigest, Md5MatchesRfc1321Vectors) {
    // The last message has 80 bytes, more than one 64-byte MD5 block.
    const std::pair<const char*, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
         "0",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // The messages are C strings, so none can hold a zero byte; binary input is left to the test
    // against the openssl command.
    for (const auto& [message, hex] : cases) {
        EXPECT_EQ(platform::md5Hex(message), hex) << message;
        EXPECT_EQ(platform::md5(message), unhex(hex));
    }
}

TEST(CryptoDigest, AgreesWithTheOpensslCommandOnBinaryData) {
    std::string data;
    for (int i = 0; i < 5000; ++i) {
        // 7 shares no factor with 256, so every run of 256 bytes holds each byte value once, zero
        // and newline included.
        data.push_back(static_cast<char>(i * 7 % 256));
    }
    // The process id keeps test processes running at the same time from writing to one another's
    // file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("zq-crypto-" + std::to_string(getpid()));
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before openssl reads it.
    std::ofstream(file, std::ios::binary) << data;
    // With -r the digest comes first, then a space and the file name, so digestOf can cut at the
    // first space.
    const std::string openssl = std::string(ZQ_OPENSSL) + " dgst -r ";
    const std::string path = " " + file.string();
    // Does not stop on a failed command: it records the failure and returns what was printed, so
    // the comparison fails too and the file is still removed.
    auto digestOf = [&](const std::string& args) {
        auto [status, out] = run(openssl + args + path);
        EXPECT_EQ(status, 0) << args;
        return out.substr(0, out.find(' '));
    };
    EXPECT_EQ(digestOf("-sha256"), platform::sha256Hex(data));
    EXPECT_EQ(digestOf("-md5"), platform::md5Hex(data));
    EXPECT_EQ(digestOf("-sha256 -hmac zq-key"), platform::hmacSha256Hex(data, "zq-key"));
    std::filesystem::remove(file);
}

TEST(CryptoDigest, ToHexIsLowerCaseTwoDigitsPerByte) {
    // The explicit length is needed because the literal starts with a zero byte. The first two
    // bytes show that leading zeros are kept: 0x0f is "0f", not "f".
    EXPECT_EQ(platform::toHex(std::string("\x00\x0f\xa0\xff", 4)), "000fa0ff");
    EXPECT_EQ(platform::toHex(""), "");
}

// ---- Base64 ---------------------------------------------------------------------------------

struct Base64Case {
    // A std::string rather than a C string, so that the row of four zero bytes keeps its length.
    std::string bytes;
    const char* standard;
    const char* urlPadded;
    const char* urlUnpadded;
};

// The first seven rows grow from zero to six bytes, so each remainder of a division by three, and
// with it each padding length, comes up twice or more. In the alphabet rows the values 62 and 63
// appear: fb ff bf splits into 62, 63, 62, 63.
const Base64Case kBase64Cases[] = {
    // RFC 4648 section 10
    {"", "", "", ""},
    {"f", "Zg==", "Zg==", "Zg"},
    {"fo", "Zm8=", "Zm8=", "Zm8"},
    {"foo", "Zm9v", "Zm9v", "Zm9v"},
    {"foob", "Zm9vYg==", "Zm9vYg==", "Zm9vYg"},
    {"fooba", "Zm9vYmE=", "Zm9vYmE=", "Zm9vYmE"},
    {"foobar", "Zm9vYmFy", "Zm9vYmFy", "Zm9vYmFy"},
    // Where the alphabets differ.
    {"\xfb\xff\xbf", "+/+/", "-_-_", "-_-_"},
    {"\xfb", "+w==", "-w==", "-w"},
    {"\xff\xfe", "//4=", "__4=", "__4"},
    {std::string("\x00\x00\x00\x00", 4), "AAAAAA==", "AAAAAA==", "AAAAAA"},
};

TEST(CryptoBase64, EncodesAndDecodesRfc4648VectorsInEachForm) {
    for (const Base64Case& c : kBase64Cases) {
        const std::pair<Base64Form, const char*> forms[] = {
            {Base64Form::Standard, c.standard},
            {Base64Form::UrlSafePadded, c.urlPadded},
            {Base64Form::UrlSafeUnpadded, c.urlUnpadded},
        };
        for (const auto& [form, text] : forms) {
            EXPECT_EQ(platform::base64Encode(c.bytes, form), text);
            // A refused text gives nullopt, which equals no string, so a refusal fails here as
            // well as a wrong result.
            EXPECT_EQ(platform::base64Decode(text, form), c.bytes) << text;
        }
    }
    EXPECT_EQ(platform::base64Encode("f"), "Zg==");  // the default form is the standard one
}

TEST(CryptoBase64, AgreesWithLibsodiumOnEveryLengthAndByte) {
    // The libsodium encoder is called directly below, and platform's Base64 functions do not
    // initialise the library. A result of 1 means an earlier test already did.
    ASSERT_GE(sodium_init(), 0);
    const std::pair<Base64Form, int> forms[] = {
        {Base64Form::Standard, sodium_base64_VARIANT_ORIGINAL},
        {Base64Form::UrlSafePadded, sodium_base64_VARIANT_URLSAFE},
        {Base64Form::UrlSafeUnpadded, sodium_base64_VARIANT_URLSAFE_NO_PADDING},
    };
    std::string data;
    for (int i = 0; i < 300; ++i) {
        // 151 is odd, so any 256 consecutive bytes are all different.
        data.push_back(static_cast<char>((i * 151 + 7) % 256));
    }
    // Runs through 0 to 10 one by one, then 47, 84 and on to 269. The short lengths cover each
    // remainder of three, and the last is long enough to hold every byte value.
    for (std::size_t length = 0; length <= data.size(); length += (length < 10 ? 1 : 37)) {
        const std::string_view bytes(data.data(), length);
        for (const auto& [form, variant] : forms) {
            // libsodium's length counts the terminating zero, so the buffer is longer than the
            // text.
            std::string expected(sodium_base64_ENCODED_LEN(length, variant), '\0');
            sodium_bin2base64(expected.data(), expected.size(),
                              reinterpret_cast<const unsigned char*>(bytes.data()), length,
                              variant);
            // Base64 text holds no zero byte, so the first one marks the end of libsodium's
            // output.
            expected.resize(expected.find('\0'));
            const std::string text = platform::base64Encode(bytes, form);
            EXPECT_EQ(text, expected) << length;
            EXPECT_EQ(platform::base64Decode(text, form), bytes) << length;
        }
    }
}

TEST(CryptoBase64, StrictDecodeRefusesAnythingOutsideTheForm) {
    struct Case {
        // A C string ends at its first zero byte, so the two texts containing one are checked as
        // views after the loop.
        const char* text;
        Base64Form form;
    };
    // The rows reach different checks in the decoder. "Zm9vY" unpadded has 5 characters, 5 % 4 =
    // 1, and is refused before any lookup. "Zh==" passes the length and the alphabet, but "h" is
    // 33, binary 100001, and its low four bits are not zero. In "Zm9=" the "9" is 61, binary
    // 111101, and the low two bits are 01.
    const Case rejects[] = {
        // characters outside the alphabet
        {"Zm9v\n", Base64Form::Standard},
        {" Zm9v", Base64Form::Standard},
        {"Zm 9v", Base64Form::UrlSafeUnpadded},
        {"Zm9v\r\nYmFy", Base64Form::Standard},
        {"@@@@", Base64Form::Standard},
        {"Zm9\xc3\xa9", Base64Form::UrlSafeUnpadded},
        // the other form's alphabet
        {"+w==", Base64Form::UrlSafePadded},
        {"+w", Base64Form::UrlSafeUnpadded},
        {"-w==", Base64Form::Standard},
        {"__4=", Base64Form::Standard},
        // padding missing, short, extra, misplaced, or present in the unpadded form
        {"Zg", Base64Form::Standard},
        {"Zg", Base64Form::UrlSafePadded},
        {"Zg=", Base64Form::Standard},
        {"Zg===", Base64Form::Standard},
        {"Zm9vYg=", Base64Form::UrlSafePadded},
        {"Z===", Base64Form::Standard},
        {"====", Base64Form::Standard},
        {"Zm=9", Base64Form::Standard},
        {"Zg==Zg==", Base64Form::Standard},
        {"Zg==", Base64Form::UrlSafeUnpadded},
        {"Zm8=", Base64Form::UrlSafeUnpadded},
        // lengths no encoder writes
        {"Z", Base64Form::UrlSafeUnpadded},
        {"Zm9vY", Base64Form::UrlSafeUnpadded},
        {"Zm9vY", Base64Form::Standard},
        // unused bits set, so a second spelling of the same bytes
        {"Zh==", Base64Form::Standard},
        {"Zm9=", Base64Form::Standard},
        {"Zh", Base64Form::UrlSafeUnpadded},
        {"__7", Base64Form::UrlSafeUnpadded},
    };
    for (const Case& c : rejects) {
        EXPECT_FALSE(platform::base64Decode(c.text, c.form).has_value())
            << c.text << " form " << static_cast<int>(c.form);
    }
    EXPECT_FALSE(platform::base64Decode(std::string_view("Zm9v\0", 5)).has_value());
    // Four characters pass the length check, but the last is a zero byte, so no padding is
    // stripped and the "=" before it fails the lookup. The five-character text above already fails
    // on its length.
    EXPECT_FALSE(platform::base64Decode(std::string_view("Zg=\0", 4)).has_value());
}

// ---- random bytes ---------------------------------------------------------------------------

TEST(CryptoRandom, GivesTheLengthAskedAndFreshBytes) {
    EXPECT_EQ(platform::randomBytes(0), "");
    const std::string a = platform::randomBytes(32), b = platform::randomBytes(32);
    EXPECT_EQ(a.size(), 32u);
    // Two honest draws of 32 bytes agree with a chance of 1 in 2^256, so a match means the
    // generator repeated itself.
    EXPECT_NE(a, b);
    // randomBytes starts from a zero-filled string, so this would catch a buffer that was not
    // written.
    EXPECT_NE(a, std::string(32, '\0'));
    EXPECT_EQ(platform::boxNonce().size(), platform::kBoxNonceBytes);
    EXPECT_NE(platform::boxNonce(), platform::boxNonce());
}

// ---- box ------------------------------------------------------------------------------------

class CryptoBox : public testing::Test {
  protected:
    // Arguments are split by the shell at spaces, so binary values must be passed as hex. The
    // output is returned and the exit status is left in lastStatus.
    std::string peer(const std::string& args) {
        auto [status, out] = run(std::string(ZQ_PYTHON3) + " " + ZQ_SOURCE_DIR +
                                 "/platform/crypto/tests/box_peer.py " + args);
        lastStatus = status;
        return out;
    }
    // Starts at -1, so a check made before any script run cannot pass as success.
    int lastStatus = -1;
    // Holds non-ASCII bytes and three zero bytes before the final "!", so code that stopped at a
    // zero would lose the end.
    const std::string message = std::string("password \xe2\x9c\x93 ") + std::string(3, '\0') + "!";
};

TEST_F(CryptoBox, SealedHereOpensWithPyNaCl) {
    const platform::BoxKeyPair sender = platform::boxKeyPair();
    const platform::BoxKeyPair recipient = platform::boxKeyPair();
    ASSERT_EQ(sender.publicKey.size(), 32u);
    ASSERT_EQ(sender.secretKey.size(), 32u);
    const std::string nonce = platform::boxNonce();
    // Sealing takes the recipient's public key and the sender's secret key; the script below gets
    // the opposite halves and must arrive at the same shared key.
    const auto sealed = platform::boxEasy(message, nonce, recipient.publicKey, sender.secretKey);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed->size(), message.size() + platform::kBoxMacBytes);

    using platform::toHex;
    // peer has to run before lastStatus is read, so the output and the status are checked in two
    // statements.
    EXPECT_EQ(peer("open " + toHex(*sealed) + " " + toHex(nonce) + " " + toHex(sender.publicKey) +
                   " " + toHex(recipient.secretKey)),
              toHex(message));
    EXPECT_EQ(lastStatus, 0);

    std::string forged = *sealed;
    // The authenticator fills the first 16 bytes, so this flips a bit of the enciphered message;
    // the next test damages the authenticator instead.
    forged.back() ^= 1;
    peer("open " + toHex(forged) + " " + toHex(nonce) + " " + toHex(sender.publicKey) + " " +
         toHex(recipient.secretKey));
    // Asks for exactly 1, so a script the shell could not start (127) does not count as a refusal.
    EXPECT_EQ(lastStatus, 1) << "PyNaCl must refuse a damaged box";
}

TEST_F(CryptoBox, SealedByPyNaClOpensHere) {
    const platform::BoxKeyPair recipient = platform::boxKeyPair();
    std::istringstream reply(
        peer("seal " + platform::toHex(recipient.publicKey) + " " + platform::toHex(message)));
    // Stops here if the script failed, since there would be no reply to take apart.
    ASSERT_EQ(lastStatus, 0);
    std::string senderPublic, nonce, sealed;
    // The script replies with three hex words in this order, separated by white space.
    reply >> senderPublic >> nonce >> sealed;
    EXPECT_EQ(platform::boxOpenEasy(unhex(sealed), unhex(nonce), unhex(senderPublic),
                                    recipient.secretKey),
              message);

    // The same box under another key, another nonce or with one bit changed does not open.
    const platform::BoxKeyPair stranger = platform::boxKeyPair();
    EXPECT_FALSE(platform::boxOpenEasy(unhex(sealed), unhex(nonce), unhex(senderPublic),
                                       stranger.secretKey));
    // The new nonce has the right size, so the refusal comes from the authenticator and not from
    // the size check.
    EXPECT_FALSE(platform::boxOpenEasy(unhex(sealed), platform::boxNonce(), unhex(senderPublic),
                                       recipient.secretKey));
    std::string forged = unhex(sealed);
    forged[0] ^= 0x80;
    EXPECT_FALSE(
        platform::boxOpenEasy(forged, unhex(nonce), unhex(senderPublic), recipient.secretKey));
}

TEST_F(CryptoBox, WrongSizesAreRefusedNotRead) {
    const platform::BoxKeyPair a = platform::boxKeyPair();
    const platform::BoxKeyPair b = platform::boxKeyPair();
    const std::string nonce = platform::boxNonce();
    // One byte short of the 32 a public key needs.
    const std::string shortKey = a.publicKey.substr(0, 31);
    EXPECT_FALSE(platform::boxEasy("m", nonce.substr(1), b.publicKey, a.secretKey));
    EXPECT_FALSE(platform::boxEasy("m", nonce, shortKey, a.secretKey));
    EXPECT_FALSE(platform::boxEasy("m", nonce, b.publicKey, a.secretKey + "x"));
    // Fifteen bytes cannot hold even the 16-byte authenticator; the nonce and keys have the right
    // sizes.
    EXPECT_FALSE(platform::boxOpenEasy(std::string(15, 'x'), nonce, a.publicKey, b.secretKey));
    // This box is long enough, so the short key is what gets it refused.
    EXPECT_FALSE(platform::boxOpenEasy(std::string(32, 'x'), nonce, shortKey, b.secretKey));
    // A public key of small order gives no shared secret; nothing is sealed with it.
    EXPECT_FALSE(platform::boxEasy("m", nonce, std::string(32, '\0'), a.secretKey));

    // The empty message seals to just the authenticator and opens again.
    const auto sealed = platform::boxEasy("", nonce, b.publicKey, a.secretKey);
    // An ASSERT, because the lines below dereference the result.
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed->size(), platform::kBoxMacBytes);
    // Comparing with "" tells a box that opened to an empty message from one that was refused,
    // which would be nullopt.
    EXPECT_EQ(platform::boxOpenEasy(*sealed, nonce, a.publicKey, b.secretKey), "");
}

}  // namespace

// The service signature against an independent computation by the openssl command line.
TEST(ServiceSignature, MatchesOpensslOverTheStringToSign) {
    const std::string ts = "1700000000000";
    // The canonical text has newlines of its own and already contains a hash;
    // signatureStringToSign hashes the whole of it again, so it adds a single line.
    const std::string canonical =
        "POST\n/api/v1/signin\n" + platform::sha256Hex("{\"a\":1}") + "\n";
    const std::string key = "sign-key-1";
    const std::string toSign = platform::signatureStringToSign(ts, canonical);
    // Pins the exact layout first, so that a mismatch further down points at the MAC or its
    // encoding.
    EXPECT_EQ(toSign, "HMAC-SHA256\n" + ts + "\n" + platform::sha256Hex(canonical));

    const std::string dir = ::testing::TempDir();
    const std::string input = dir + "/zq-to-sign.txt";
    {
        // The inner block closes the stream, so the whole text is on disk before openssl opens it.
        // No newline is added, since one more byte would change the MAC.
        std::ofstream out(input, std::ios::binary);
        out << toSign;
    }
    // -binary gives the raw MAC, -w0 keeps base64 from breaking lines, and the two tr calls turn
    // the standard alphabet into the URL-safe one and drop the padding.
    const auto [status, expected] =
        run(std::string(ZQ_OPENSSL) + " dgst -sha256 -hmac '" + key + "' -binary '" + input +
            "' | base64 -w0 | tr '+/' '-_' | tr -d '='");
    ASSERT_EQ(status, 0);
    // The status of a pipeline is that of its last command, here tr, so a failed openssl can still
    // give 0; the length shows that a full 32-byte MAC came through.
    ASSERT_EQ(expected.size(), 43u) << expected;
    EXPECT_EQ(platform::serviceSignature(ts, canonical, key), expected);
}
