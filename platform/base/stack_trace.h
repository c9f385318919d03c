#pragma once
// Stack traces for failure texts: C++ failures carry none of their own, so the places that report
// one take the stack where they stand (or where a failure was first met).
#include <QString>
#include <vector>

namespace ks {

// The return addresses of the calling thread's stack, innermost first, without this call's own
// frame and the `skip` frames above it; empty on a platform without it.
std::vector<void*> captureStack(int skip = 0);
// Frames as text, one a line, innermost first: "#0 module(symbol+offset) [address]" with the
// symbol demangled (on Windows "#0 module(+offset) [address]"); empty for no frames.
QString stackTraceText(const std::vector<void*>& frames);
// The caller's stack as text (`captureStack` of the caller, then `stackTraceText`).
QString currentStackTrace();

}  // namespace ks
