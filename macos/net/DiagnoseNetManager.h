#pragma once
// A connectivity check: a GET of one address through the common sender, reporting only whether
// it failed. DiagnoseModel is the record of a diagnosed service.

#include <functional>
#include <optional>
#include <string>

#include "macos/net/AFNetClient.h"
#include "macos/support/ErrorModel.h"
#include "macos/support/ResultModel.h"

struct DiagnoseModel : ResultModel {
    std::optional<std::string> service;
    bool ok = false;
};
void from_json(const platform::Json& j, DiagnoseModel& r);

class DiagnoseNetManager : public AFNetClient {
  public:
    // Made once, on first use, also when first used from several threads at once.
    static DiagnoseNetManager& shared();

    // The completion gets no error when the reply was a success envelope.
    void diagnoseUrl(const std::string& urlString,
                     std::function<void(std::optional<ErrorModel>)> complete);

  private:
    DiagnoseNetManager() = default;
};
