/*
 * Fills in code and message defaults, so a new error carries both.
 */
#include "macos/support/ErrorModel.h"

#include <utility>

ErrorModel::ErrorModel(std::optional<std::int64_t> code, std::optional<std::string> message)
    : eCode(code.value_or(-1)), eMessage(message ? std::move(*message) : "server internal error") {}
