#pragma once
// For fuzz targets of reply records: decodes one reply as each record type of a list, by the
// envelope (a record, a list, an error or nothing, one outcome at most) and as the record itself
// (nested records are read this way), trapping on two outcomes at once.

#include "macos/support/ResultModel.h"
#include "platform/json/Json.h"

template <class... R>
struct FuzzedRecords {
    static void decode(const platform::Json& reply) { (decodeOne<R>(reply), ...); }

    template <class T>
    static void decodeOne(const platform::Json& reply) {
        const auto one = NetDecodable<T>::parse(reply);
        if (one.record && one.error) {
            __builtin_trap();  // one outcome at most
        }
        const auto many = NetDecodable<T>::parseArr(reply);
        if (many.records && many.error) {
            __builtin_trap();
        }
        // As a nested record is read: a record may refuse the text by throwing (a list member of
        // another kind), which the reading turns into "no record".
        T record{};
        (void)platform::assign(reply, record);
    }
};
