#pragma once
#include "platform/base/background.h"

namespace ks::storage {
using ks::runInBackground;
}  // namespace ks::storage
