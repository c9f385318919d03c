#pragma once
// The tray, window and desktop-service rows of the function table, decoded and answered.
#include "native/hostlink/wire_codec.h"
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace hostlink {

using PostFn = std::function<void(int64_t port, std::vector<uint8_t> message)>;

// The reply of an asynchronous or synchronous call of these rows; none for another function.
std::optional<std::vector<uint8_t>> runDesktopAsync(int function, wire::In& in, const PostFn& post);
std::optional<std::vector<uint8_t>> runDesktopSync(int function, wire::In& in, const PostFn& post);

}  // namespace hostlink
