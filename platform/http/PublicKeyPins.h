#pragma once

// Public-key pins of certificates, in the form TrustPolicy::pinnedPublicKeys takes:
// "sha256//" + Base64 of the SHA-256 of the certificate's SubjectPublicKeyInfo (DER).
// Pinning keys rather than whole certificates lets a server renew its certificate with the
// same key without a new build of the program.

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// Every certificate of a PEM file (one or more), or the one certificate of a DER file. Empty
// when the file cannot be read or holds no certificate.
std::vector<std::string> publicKeyPinsOfCertificateFile(const std::filesystem::path& file);

// The pins of every certificate file (extension .cer, .crt, .der or .pem, any letter case)
// directly in a folder, in file-name order, each pin once.
std::vector<std::string> publicKeyPinsInFolder(const std::filesystem::path& folder);

}  // namespace platform
