#pragma once
// The rope, upload, fold, bracket, guide and word rows of the function table, decoded and answered.
#include "native/hostlink/wire_codec.h"
#include <cstdint>
#include <optional>
#include <vector>

namespace hostlink {

// On the calling thread, before an asynchronous call is queued: a rope argument is replaced by a
// snapshot of it, so that the worker reads the text as it was when called while the caller edits on.
void pinRopeArgument(int function, std::vector<uint8_t>& args);

// The reply of an asynchronous or synchronous call of these rows; none for another function.
std::optional<std::vector<uint8_t>> runRopeAsync(int function, wire::In& in);
std::optional<std::vector<uint8_t>> runRopeSync(int function, wire::In& in);

}  // namespace hostlink
