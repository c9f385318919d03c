#pragma once
// The text form of a JSON value as records print values: texts without quotes, reals in their
// shortest form, lists and maps with their items printed the same way.
#include "json.h"

namespace ks {

QString plainJsonText(const Json& j);

}  // namespace ks
