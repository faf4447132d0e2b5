// One language's message table: a map from message key to the function that yields the text.
//
// A simple message takes no argument and yields its stored text exactly as stored. An argument
// message takes one whole number and yields the text before it, its plain decimal text (a minus
// sign for a negative number, no grouping) and the text after it; the number never selects
// another wording.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace nimbrel {

class MessageFunction {
  public:
    using Builder = std::string (*)(std::int64_t);

    // A simple message: the text is returned as stored, blanks and line breaks included.
    MessageFunction(const char* text) : text_(text) {}  // NOLINT: tables list texts directly
    // An argument message.
    MessageFunction(Builder build) : build_(build) {}  // NOLINT

    bool takesArgument() const { return build_ != nullptr; }

    // Calls the message with the caller's argument list: empty for a simple message, one number
    // for an argument message. Any other list is a programming error and aborts.
    std::string operator()(std::span<const std::int64_t> args) const;

  private:
    std::string text_;
    Builder build_ = nullptr;
};

// `before` + the decimal text of `number` + `after`: the one shape of every argument message.
std::string aroundNumber(std::string_view before, std::int64_t number, std::string_view after);

class MessageLookupByLibrary {
  public:
    using Messages = std::map<std::string, MessageFunction, std::less<>>;

    MessageLookupByLibrary(const MessageLookupByLibrary&) = delete;
    MessageLookupByLibrary& operator=(const MessageLookupByLibrary&) = delete;
    virtual ~MessageLookupByLibrary() = default;

    // The table's locale name, a language code without a country part.
    const std::string& localeName() const { return localeName_; }
    // Every key of the table, in ascending character-code order.
    const Messages& messages() const { return messages_; }

    // The table's text for `key` called with `args`, or `english` when the table has no entry.
    std::string lookupMessage(std::string_view english, std::string_view key,
                              std::span<const std::int64_t> args) const;

  protected:
    MessageLookupByLibrary(std::string localeName, Messages messages)
        : localeName_(std::move(localeName)), messages_(std::move(messages)) {}

  private:
    std::string localeName_;
    Messages messages_;
};

}  // namespace nimbrel
