#pragma once
#include "verdane/common/base/background.h"

namespace ks::storage {
using ks::runInBackground;
}  // namespace ks::storage
