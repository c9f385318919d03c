#pragma once
// The window rows of the function table. Windows: the runner's top-level window titled
// "Kestrova", its messages seen through the runner's message hook. Elsewhere: the toolkit's host
// window (a top-level QWindow titled "Kestrova") of the process that loaded the library.
#include "native/hostlink/desktop_calls.h"
#include <optional>
#include <vector>

namespace hostlink {

// The reply of window function `function`; none for another function.
std::optional<std::vector<uint8_t>> runWindowCall(int function, wire::In& in, const PostFn& post);

#ifndef _WIN32
// The client message a second start sends to the running window of its data folder: the window
// may be hidden in the tray, where the window manager cannot activate it, so the app shows it.
inline constexpr const char* kActivateMessage = "_KESTROVA_ACTIVATE";
#endif

#ifdef _WIN32
// The runner's message hook: turns window messages into window signals; true when the message
// was handled (`result` is then the answer).
bool windowMessage(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam, intptr_t* result);
#endif

}  // namespace hostlink
