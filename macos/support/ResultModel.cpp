#include "macos/support/ResultModel.h"

#include <cmath>
#include <string>
#include <utility>

namespace envelope {

namespace {

// A service message longer than any sentence is cut (at a character boundary) before it becomes
// an error text that windows show and logs keep.
constexpr std::size_t kMaxMessageBytes = 512;

std::string shortMessage(const std::string& text) {
    if (text.size() <= kMaxMessageBytes) {
        return text;
    }
    std::size_t end = kMaxMessageBytes;
    // Back off continuation bytes (10xxxxxx) so no character is split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end) + "\u2026";
}

}  // namespace

ErrorModel noRecordError() {
    return ErrorModel(-1, "Server model is nil");
}

Reading read(const platform::Json& reply) {
    Reading out;
    if (!reply.is_object()) {
        out.kind = Kind::NotObject;
        out.error = noRecordError();
        return out;
    }
    const auto status = reply.find("status");
    if (status != reply.end() && status->is_string() &&
        status->get_ref<const std::string&>() == "ok") {
        out.kind = Kind::Success;
        const auto result = reply.find("result");
        if (result != reply.end()) {
            out.result = &*result;
        }
        return out;
    }
    const auto ok = reply.find("ok");
    if (ok != reply.end() && ok->is_number() && *ok == 1) {
        out.kind = Kind::OkWithoutRecord;
        return out;
    }
    std::optional<std::int64_t> code;
    const auto c = reply.find("code");
    if (c != reply.end()) {
        if (c->is_number_unsigned()) {
            const auto u = c->get<std::uint64_t>();
            if (std::in_range<std::int64_t>(u)) {
                code = static_cast<std::int64_t>(u);
            }
        } else if (c->is_number_integer()) {
            code = c->get<std::int64_t>();
        } else if (c->is_number_float()) {
            // 1008.0 is a whole number all the same; 1008.5 is no code.
            const double d = c->get<double>();
            if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) {
                code = static_cast<std::int64_t>(d);
            }
        }
    }
    std::optional<std::string> message;
    const auto m = reply.find("message");
    if (m != reply.end() && m->is_string()) {
        message = shortMessage(m->get_ref<const std::string&>());
    }
    out.kind = Kind::Failure;
    out.error = ErrorModel(code, std::move(message));
    return out;
}

}  // namespace envelope
