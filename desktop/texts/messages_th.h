// The Thai message table.
#pragma once

#include <cstdint>
#include <string>

#include "desktop/texts/MessageLookupByLibrary.h"

namespace nimbrel::messages_th {

class MessageLookup final : public MessageLookupByLibrary {
  public:
    MessageLookup();

    static std::string m0(std::int64_t count);    // alert_summary_count
    static std::string m1(std::int64_t seconds);  // countDown_stopAfter
    static std::string m2(std::int64_t count);    // home_device_num
    static std::string m3(std::int64_t count);    // quadScreen_groups
};

// The table, built the first time it is read and kept unchanged until the process ends.
const MessageLookup& messages();

}  // namespace nimbrel::messages_th
