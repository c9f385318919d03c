#pragma once
// Recognising a core start that Windows application control refused.
#include "platform/base/enums.h"
#include <exception>
#include <functional>
#include <optional>

namespace ks::core {

enum class SmartAppControlState { off, on, evaluation, unknown };
KS_ENUM(SmartAppControlState, KS_E(off), KS_E(on), KS_E(evaluation), KS_E(unknown))

SmartAppControlState readSmartAppControlState();
// Replaceable: the message mapper reads the state through it.
extern std::function<SmartAppControlState()> smartAppControlStateReader;

// The system's error code behind a failed core start (a lifecycle failure's cause, a refused
// direct start, the helper's processLaunchFailed), or none.
std::optional<int64_t> launchOsError(std::exception_ptr error);
std::optional<int64_t> launchOsError(const std::exception& error);
bool isPolicyBlockedLaunch(std::exception_ptr error);
bool isPolicyBlockedLaunch(const std::exception& error);

}  // namespace ks::core
