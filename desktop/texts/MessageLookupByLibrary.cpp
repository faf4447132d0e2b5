/*
 * Calls a message with its argument list and finds messages by key. lookupMessage searches the
 * table: a missing key gives a copy of the English text, while a found entry receives `args`
 * unchanged, so its kind must match the caller's list or the call aborts.
 */
#include "desktop/texts/MessageLookupByLibrary.h"

#include "desktop/texts/Fatal.h"

namespace nimbrel {

std::string MessageFunction::operator()(std::span<const std::int64_t> args) const {
    if (build_ == nullptr) {
        if (!args.empty()) {
            texts_detail::fatal("a simple message was called with an argument");
        }
        return text_;
    }
    if (args.size() != 1) {
        texts_detail::fatal("an argument message was called without exactly one number");
    }
    // Exactly one element is left here, so args[0] is in range.
    return build_(args[0]);
}

std::string aroundNumber(std::string_view before, std::int64_t number, std::string_view after) {
    std::string text(before);
    text += std::to_string(number);
    text += after;
    return text;
}

std::string MessageLookupByLibrary::lookupMessage(std::string_view english, std::string_view key,
                                                  std::span<const std::int64_t> args) const {
    const auto entry = messages_.find(key);
    if (entry == messages_.end()) {
        return std::string(english);
    }
    return entry->second(args);
}

}  // namespace nimbrel
