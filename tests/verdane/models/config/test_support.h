#pragma once
#include "tests/support/log_capture.h"
#include "platform/base/json.h"
#include <QStringList>

namespace kstest {
inline ks::Json J(const char* text) { return ks::Json::parse(text); }
}  // namespace kstest
