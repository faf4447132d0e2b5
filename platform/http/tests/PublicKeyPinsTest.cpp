// Pins computed here must equal what openssl computes from the private keys (make-certs.sh).
#include "platform/http/PublicKeyPins.h"
#include "testbed/cloud/CloudServer.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// getline drops the newline, so the result compares directly with a pin; a file that cannot be
// read gives an empty string.
std::string firstLine(const fs::path& p) {
    std::ifstream in(p);
    std::string line;
    std::getline(in, line);
    return line;
}

class PublicKeyPinsTest : public ::testing::Test {
  protected:
    fs::path certs = testbed::CloudServer::ensureCertificates();
    // The process id keeps test processes running at once apart; tests within one process share
    // this path, so TearDown has to empty it between them.
    fs::path dir = fs::temp_directory_path() / ("zq-pins-" + std::to_string(getpid()));

    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(PublicKeyPinsTest, MatchOpensslForPemAndDer) {
    const std::string pinned = firstLine(certs / "pinned-key.txt");
    const std::string unpinned = firstLine(certs / "unpinned-key.txt");
    EXPECT_EQ(platform::publicKeyPinsOfCertificateFile(certs / "server.pem"),
              std::vector<std::string>{pinned});
    EXPECT_EQ(platform::publicKeyPinsOfCertificateFile(certs / "other.pem"),
              std::vector<std::string>{unpinned});

    // The same certificate in binary form must give the same pin, since the key inside is
    // unchanged.
    const fs::path der = dir / "server.cer";
    const std::string command = std::string(ZQ_OPENSSL) + " x509 -in '" +
                                (certs / "server.pem").string() + "' -outform DER -out '" +
                                der.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(platform::publicKeyPinsOfCertificateFile(der), std::vector<std::string>{pinned});
}

TEST_F(PublicKeyPinsTest, FolderGivesEachCertificateOnceInNameOrder) {
    // A bundle of two certificates, a copy of one of them, and files that are not certificates.
    {
        // The inner scope closes the stream, so the bundle is fully written before the folder is
        // read. The upper-case extension must be accepted too.
        std::ofstream bundle(dir / "a-bundle.PEM");
        bundle << std::ifstream(certs / "other.pem").rdbuf()
               << std::ifstream(certs / "server.pem").rdbuf();
    }
    fs::copy_file(certs / "server.pem", dir / "b-server.crt");
    std::ofstream(dir / "c-broken.cer") << "not a certificate";
    fs::copy_file(certs / "server.key", dir / "server.key");
    // A real certificate under a .txt name: its key is missing from the expected list, so the
    // extension decides what is read.
    fs::copy_file(certs / "ca.pem", dir / "d-ca.txt");

    // a-bundle.PEM comes first and gives unpinned, then pinned, in the order written; b-server.crt
    // repeats pinned and adds nothing.
    const std::vector<std::string> expected = {firstLine(certs / "unpinned-key.txt"),
                                               firstLine(certs / "pinned-key.txt")};
    EXPECT_EQ(platform::publicKeyPinsInFolder(dir), expected);
    EXPECT_TRUE(platform::publicKeyPinsInFolder(dir / "missing").empty());
    EXPECT_TRUE(platform::publicKeyPinsOfCertificateFile(dir / "c-broken.cer").empty());
}

}  // namespace
