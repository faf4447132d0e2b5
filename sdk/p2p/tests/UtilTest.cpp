// Ticks, the per-connect generator, trimming, profile files, the scrambler, the string
// decoder, the debug-level flag file and the dated log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "PPPP_Connect.h"
#include "PPPP_Session.h"
#include "PPPP_Util.h"

namespace fs = std::filesystem;

namespace {

// Gives a test its own fresh folder under /tmp and deletes it with all its contents when the
// object goes out of scope. Each test that touches files builds its paths from one, so tests
// cannot see each other's files and can count what the code under test left behind.
class TempDir {
  public:
    TempDir() {
        // mkdtemp writes the chosen name over the six X characters, so the template has to be a
        // writable array, not a string literal.
        char tmpl[] = "/tmp/zq-p2p-util-XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

TEST(Ticks, AreMonotonicMillisecondsAndMicroseconds) {
    uint32_t ms1 = getTickCount();
    uint32_t us1 = getTickCount_ns();
    mSecSleep(30);
    uint32_t ms2 = getTickCount();
    uint32_t us2 = getTickCount_ns();
    // The unsigned 32-bit difference stays right even if the counter wraps between the two
    // readings. The bound is 29, not 30, because both readings are cut to whole milliseconds.
    EXPECT_GE(static_cast<uint32_t>(ms2 - ms1), 29u);
    EXPECT_LT(static_cast<uint32_t>(ms2 - ms1), 5000u);
    // 30 ms must give at least 29000 here: the unit is microseconds, whatever the function's
    // suffix suggests.
    EXPECT_GE(static_cast<uint32_t>(us2 - us1), 29000u);
}

TEST(Random, EachGeneratorFollowsItsOwnSeed) {
    PPPP_Random a, b, c;
    pppp_srand(&a, 1234);
    pppp_srand(&b, 1234);
    pppp_srand(&c, 1235);
    std::set<uint32_t> ports;
    bool differs = false;
    for (int i = 0; i < 1000; ++i) {
        uint32_t x = pppp_rand(&a);
        // a and b are drawn in turn and must still agree on each value, which fails if the
        // generators share any state.
        EXPECT_EQ(x, pppp_rand(&b));
        // Once a difference is found the short circuit stops drawing from c; nothing later depends
        // on its position.
        differs = differs || x != pppp_rand(&c);
        EXPECT_LE(x, 0x7FFFFFFFu);
        ports.insert(x % 20000 + 10000);
    }
    EXPECT_TRUE(differs);
    // 1000 even draws from 20000 values give about 975 different ones, so 900 leaves room for
    // normal repeats but catches a generator stuck in a short cycle.
    EXPECT_GT(ports.size(), 900u);
    EXPECT_GE(*ports.begin(), 10000u);
    EXPECT_LE(*ports.rbegin(), 29999u);
}

TEST(Trim, CutsSpacesTabsAndLineEnds) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"  key = v \r\n", "key = v"}, {"    ", ""}, {"\tx\t", "x"}, {"", ""}};
    for (const auto& c : cases) {
        char buf[64];
        // trim gets a writable copy, since a string literal must not be modified.
        std::snprintf(buf, sizeof buf, "%s", c.in);
        EXPECT_STREQ(trim(buf), c.out) << c.in;
    }
    char text[] = "a/b/c";
    EXPECT_STREQ(myrindex(text, '/'), "/c");
    EXPECT_EQ(myrindex(text, 'x'), nullptr);
}

TEST(Profile, ReadsSectionsAndEntriesByTheCommentRules) {
    TempDir dir;
    std::string path = dir.file("p.ini");
    writeFile(path,
              "# comment\n[net]\nport = 32100\na =\nb=\n[NET2\nhost= example \n[Other]\n"
              "PORT=1\n");
    int port = 0;
    // Section and key match without regard to case ("NET" finds [net], "Port" finds port), and the
    // blanks around the equals sign are dropped. The result 1 means one value was converted.
    EXPECT_EQ(GetProfileItem(path.c_str(), "NET", "Port", "%d", &port), 1);
    EXPECT_EQ(port, 32100);
    char value[64] = {0};
    // "a =" is an entry with an empty value; "b=" is too short and skipped like a comment.
    EXPECT_EQ(GetProfileItem(path.c_str(), "net", "a", "%63s", value), -1);
    EXPECT_EQ(GetProfileItem(path.c_str(), "net", "b", "%63s", value), 0);
    // "[NET2" is no section header, so "host" still belongs to [net].
    EXPECT_EQ(GetProfileItem(path.c_str(), "net", "host", "%63s", value), 1);
    EXPECT_STREQ(value, "example");
    EXPECT_EQ(GetProfileItem(path.c_str(), "net", "missing", "%d", &port), 0);
    // A missing file gives -1, the same result as the empty value above, while a missing key gives
    // 0.
    EXPECT_EQ(GetProfileItem(dir.file("none.ini").c_str(), "net", "port", "%d", &port), -1);
    char section[512] = {0};
    EXPECT_EQ(GetProfileSection(path.c_str(), "other", section), 1);
    // The section name comes back as the caller spelled it, the key as the file spells it.
    EXPECT_STREQ(section, "other PORT 1\n");
    EXPECT_EQ(GetProfileSection(path.c_str(), "absent", section), 0);
}

TEST(Profile, WritesAndRemovesThroughAReplacedFile) {
    TempDir dir;
    std::string path = dir.file("p.ini");
    // The profile holds x twice and has no final line feed, so the steps below show how duplicates
    // and an unfinished last line are treated. Each step works on the result of the one before.
    writeFile(path, "[a]\nx=1\nx=2\n[b]\ny=3");
    chmod(path.c_str(), 0640);
    EXPECT_EQ(WriteProfileItem(path.c_str(), "a", "x", "%d", 9), 0);
    // Only the first x changes; the second stays.
    EXPECT_EQ(readFile(path), "[a]\nx=9\nx=2\n[b]\ny=3");
    EXPECT_EQ(WriteProfileItem(path.c_str(), "a", "z", "%s", "new"), 0);
    // A new key goes to the end of its own section, before the next header.
    EXPECT_EQ(readFile(path), "[a]\nx=9\nx=2\nz=new\n[b]\ny=3");
    EXPECT_EQ(WriteProfileItem(path.c_str(), "b", "w", "%s", "end"), 0);
    // The unfinished "y=3" must be ended first, or the new entry would run into it as "y=3w=end".
    EXPECT_EQ(readFile(path), "[a]\nx=9\nx=2\nz=new\n[b]\ny=3\nw=end\n");
    EXPECT_EQ(WriteProfileItem(path.c_str(), "c", "k", "%s", "v"), 0);
    EXPECT_EQ(readFile(path), "[a]\nx=9\nx=2\nz=new\n[b]\ny=3\nw=end\n[c]\nk=v\n");
    EXPECT_EQ(RemoveProfileItem(path.c_str(), "a", "x"), 0);
    // Removal also takes only the first match, so the x=2 that was hidden behind it becomes the
    // value found.
    EXPECT_EQ(readFile(path), "[a]\nx=2\nz=new\n[b]\ny=3\nw=end\n[c]\nk=v\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits. The mode set before the first write must survive every
    // replacement of the file.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Nothing but the profile is left in the folder.
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST(Profile, LeavesAMissingOrUnreadableProfileAlone) {
    TempDir dir;
    std::string missing = dir.file("missing.ini");
    EXPECT_EQ(WriteProfileItem(missing.c_str(), "a", "b", "%s", "c"), -2);
    EXPECT_EQ(RemoveProfileItem(missing.c_str(), "a", "b"), -2);
    EXPECT_FALSE(fs::exists(missing));
    // A folder the temporary file cannot be created in.
    std::string ro = dir.file("ro");
    fs::create_directory(ro);
    writeFile(ro + "/p.ini", "[a]\nb=1\n");
    chmod(ro.c_str(), 0555);
    if (access(ro.c_str(), W_OK) != 0) {  // root could write anyway
        EXPECT_EQ(WriteProfileItem((ro + "/p.ini").c_str(), "a", "b", "%d", 2), -1);
        EXPECT_EQ(readFile(ro + "/p.ini"), "[a]\nb=1\n");
    }
    // Write permission has to come back before dir is destroyed: without it remove_all cannot
    // delete p.ini, and its exception leaving a destructor would end the program.
    chmod(ro.c_str(), 0755);
}

TEST(Scrambler, RoundTripsAndRejectsBadChecks) {
    const uint8_t plain[] = "device login payload";
    uint8_t enc[64], dec[64];
    int n = PPPP_CRCEnc(plain, sizeof plain, enc, sizeof enc, "key");
    // sizeof counts the terminating zero, so 21 bytes go in and 25 come out: the scrambler adds
    // four.
    ASSERT_EQ(n, static_cast<int>(sizeof plain) + 4);
    EXPECT_NE(std::memcmp(enc, plain, sizeof plain), 0);
    ASSERT_EQ(PPPP_CRCDec(enc, n, dec, sizeof dec, "key"), static_cast<int>(sizeof plain));
    EXPECT_EQ(std::memcmp(dec, plain, sizeof plain), 0);
    EXPECT_EQ(PPPP_CRCDec(enc, n, dec, sizeof dec, "other"), -1);
    enc[n - 1] ^= 0x01;
    EXPECT_EQ(PPPP_CRCDec(enc, n, dec, sizeof dec, "key"), -1);
    // Three bytes cannot even hold the four added ones.
    EXPECT_EQ(PPPP_CRCDec(enc, 3, dec, sizeof dec, "key"), -1);
    // Ten bytes need 14 of output, one more than offered; the empty input below fits its four
    // exactly.
    EXPECT_EQ(PPPP_CRCEnc(plain, 10, enc, 13, "key"), -1);
    EXPECT_EQ(PPPP_CRCEnc(plain, 0, enc, 4, "key"), 4);
}

TEST(Scrambler, RelayLoginAckGivesAnAddressOnlyFromAWholeDecodedOne) {
    // The reader takes no key argument, so the test has to scramble with the library's global one.
    const char* key = gCRCKey != nullptr ? gCRCKey : "";
    // 0, family, port and address in the wire form: 10.1.2.3:4000.
    const uint8_t address[16] = {0, 2, 0xA0, 0x0F, 3, 2, 1, 10};
    uint8_t enc[64];
    sockaddr_in out{};
    // These inputs are scrambled correctly and fail on length alone. Even 8 to 15 bytes, which
    // already contain port and address, are refused.
    for (int length = 0; length < 16; ++length) {
        SCOPED_TRACE(length);
        const int n = PPPP_CRCEnc(address, length, enc, sizeof enc, key);
        ASSERT_EQ(n, length + 4);
        EXPECT_EQ(PPPP__ReadSDevLgnAckCRC(enc, static_cast<uint16_t>(n), &out), -1);
    }
    const int n = PPPP_CRCEnc(address, sizeof address, enc, sizeof enc, key);
    ASSERT_EQ(PPPP__ReadSDevLgnAckCRC(enc, static_cast<uint16_t>(n), &out), 0);
    EXPECT_EQ(ntohs(out.sin_port), 4000);
    EXPECT_EQ(ntohl(out.sin_addr.s_addr), 0x0A010203u);
    enc[n - 1] ^= 1;  // a bad check
    EXPECT_EQ(PPPP__ReadSDevLgnAckCRC(enc, static_cast<uint16_t>(n), &out), -1);
    EXPECT_EQ(PPPP__ReadSDevLgnAckCRC(enc, 0, &out), -1);
}

TEST(StringDecoder, StopsAtCapacity) {
    char out[8];
    EXPECT_EQ(PPPP_DecodeString("ABCDEF", out, sizeof out), 0);
    // The six letters need exactly four places of output: three are too few, four are enough.
    EXPECT_EQ(PPPP_DecodeString("ABCDEF", out, 3), -1);
    EXPECT_EQ(PPPP_DecodeString("ABCDEF", out, 4), 0);
    // Four places were enough for the longer text, so this failure comes from the letters, not
    // from the capacity.
    EXPECT_EQ(PPPP_DecodeString("AZ", out, 4), -1);
}

TEST(DebugLevel, FlagFileSetsSwitchAndLevel) {
    TempDir dir;
    std::string flag = dir.file("flag");
    writeFile(flag, "1,255");
    getDebugLevelFromFile(flag.c_str());
    EXPECT_EQ(DEBUG_LOGFILE[0], '1');
    EXPECT_EQ(JX_DEBUG_LEVEL, 255u);
    // A file without a level clears the switch but keeps the 255 set before, as does a missing
    // file, so the order of these steps matters.
    writeFile(flag, "0");
    getDebugLevelFromFile(flag.c_str());
    EXPECT_EQ(DEBUG_LOGFILE[0], '\0');
    EXPECT_EQ(JX_DEBUG_LEVEL, 255u);
    getDebugLevelFromFile(dir.file("none").c_str());
    EXPECT_EQ(JX_DEBUG_LEVEL, 255u);
}

TEST(Log, AppendsOneDatedLinePerCallToTheHourFile) {
    TempDir dir;
    PPPP_Log(dir.path().c_str(), "value=%d", 42);
    PPPP_Log(dir.path().c_str(), "%s", std::string(400, 'z').c_str());
    int files = 0;
    std::string text;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        ++files;
        EXPECT_EQ(e.path().filename().string().size(), 8u);  // DDHH.log
        text = readFile(e.path());
    }
    ASSERT_EQ(files, 1);
    auto nl = text.find('\n');
    ASSERT_NE(nl, std::string::npos);
    std::string first = text.substr(0, nl);
    EXPECT_EQ(first.front(), '[');
    EXPECT_NE(first.find("]Loging - value=42"), std::string::npos);
    std::string second = text.substr(nl + 1);
    // The 400 characters are cut, prefix included, to 255. As second is all the text after the
    // first line, this also shows that nothing follows it.
    EXPECT_EQ(second.size(), 256u);  // 255 characters and the line feed
}

}  // namespace
