#pragma once
// What the windows of this folder read of the camera data facade: the machine identifier and
// the addresses of the privacy and user-agreement pages. Until the facade is built these read
// their sources directly (the machine identifier and the endpoint table), afresh at every call.

#include <optional>
#include <string>

class FacadeLink {
  public:
    FacadeLink() = delete;
    static std::string uuidForDevice();
    static std::optional<std::string> getprivacyUrl();
    static std::optional<std::string> getAgreementUrl();
};
