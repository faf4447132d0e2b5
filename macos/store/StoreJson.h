#pragma once
// Reading a store record from its JSON object: each field from the member of the same name, by
// the one mapping rule of platform/json.

#include <stdexcept>

#include "platform/json/Json.h"

#define ZQ_STORE_READ(field) platform::read(j, #field, r.field);

// A list member that a reply is read for: absent or null keeps the field, an array of at most
// platform::maxListItems() elements is read by the rule above, and anything else (text, a
// number, an object, a longer array) fails the whole record, so the reply becomes a failure
// instead of a record without its list.
#define ZQ_STORE_READ_LIST(field)                        \
    if (!platform::read(j, #field, r.field)) {           \
        const auto it = j.find(#field);                  \
        if (it != j.end() && !it->is_null()) {           \
            throw std::invalid_argument("list " #field); \
        }                                                \
    }
