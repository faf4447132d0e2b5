/*
 * Computes public key pins from certificate files, in the "sha256//" form that
 * TrustPolicy::pinnedPublicKeys takes. The folder function selects files by extension and passes
 * each to the file function, which tries PEM, then DER, and hashes every certificate found. A file
 * that cannot be opened or parsed adds no pins and raises no error, so callers must expect an
 * empty list.
 */
#include "platform/http/PublicKeyPins.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

namespace platform {
namespace {

struct X509Deleter {
    void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Deleter>;

// Hashes only the DER-encoded public key info, so a certificate renewed with the same key keeps
// its pin.
std::string pinOf(X509* certificate) {
    unsigned char* der = nullptr;
    int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate), &der);
    if (length <= 0) {
        return {};
    }
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(der, static_cast<size_t>(length), digest);
    OPENSSL_free(der);
    // 32 digest bytes give 4 * 11 = 44 base64 characters, plus one for the terminating NUL, which
    // n does not count.
    unsigned char text[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
    int n = EVP_EncodeBlock(text, digest, SHA256_DIGEST_LENGTH);
    return "sha256//" + std::string(reinterpret_cast<char*>(text), static_cast<size_t>(n));
}

}  // namespace

std::vector<std::string> publicKeyPinsOfCertificateFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return {};
    }
    std::ostringstream contents;
    contents << in.rdbuf();
    const std::string data = contents.str();
    if (data.empty()) {
        return {};
    }

    std::vector<std::string> pins;
    // The BIO reads data in place, so data must outlive it.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(data.data(), static_cast<int>(data.size())), BIO_free);
    // Ends at the first failed read, which is also how the end of the data shows; earlier pins
    // stay.
    while (bio) {
        X509Ptr certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
        if (!certificate) {
            break;
        }
        if (auto pin = pinOf(certificate.get()); !pin.empty()) {
            pins.push_back(std::move(pin));
        }
    }
    // DER has no PEM markers, so the loop above finds nothing in it.
    if (pins.empty()) {
        const auto* p = reinterpret_cast<const unsigned char*>(data.data());
        X509Ptr certificate(d2i_X509(nullptr, &p, static_cast<long>(data.size())));
        if (certificate) {
            if (auto pin = pinOf(certificate.get()); !pin.empty()) {
                pins.push_back(std::move(pin));
            }
        }
    }
    return pins;
}

std::vector<std::string> publicKeyPinsInFolder(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (entry.is_regular_file(ec) &&
            (ext == ".cer" || ext == ".crt" || ext == ".der" || ext == ".pem")) {
            files.push_back(entry.path());
        }
    }
    // Directory order is unspecified; sorting keeps the pin order stable.
    std::sort(files.begin(), files.end());
    std::vector<std::string> pins;
    std::set<std::string> seen;
    for (const auto& file : files) {
        for (auto& pin : publicKeyPinsOfCertificateFile(file)) {
            // The set keeps a copy, so moving the pin afterwards is fine; certificates sharing a
            // key yield one pin.
            if (seen.insert(pin).second) {
                pins.push_back(std::move(pin));
            }
        }
    }
    return pins;
}

}  // namespace platform
