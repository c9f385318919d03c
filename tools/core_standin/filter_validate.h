#pragma once
// "filter.validate": which proxy-group filters this core cannot use. A filter holds regular
// expressions separated by backticks; each is compiled by PCRE2 and tried under limits.
#include "platform/base/json.h"

namespace standin {

// {"filters": [text]} -> [{"index": i, "message": text}] for each unusable filter.
ks::Json validateFilters(const ks::Json& args);

}  // namespace standin
