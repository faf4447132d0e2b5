#pragma once
// Reading a store record from its JSON object: each field from the member of the same name, by
// the one mapping rule of platform/json.

#include "platform/json/Json.h"

#define ZQ_STORE_READ(field) platform::read(j, #field, r.field);
