#pragma once
// The store replies that carry only a yes/no `value` use the support layer's one record.

#include "macos/support/SuccessResultModel.h"
