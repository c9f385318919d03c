/*
 * Captures the calling thread's return addresses and turns them into numbered text lines, with one
 * implementation for glibc, one for Windows and empty results elsewhere. Capturing and formatting
 * are separate steps, so a stack can be stored as plain addresses and resolved to names later.
 */
#include "platform/base/stack_trace.h"
#include <QStringList>
#include <algorithm>

#if defined(__GLIBC__)
#include <execinfo.h>
#include <cstdlib>
// The runtime's demangler, declared as the compiler declares it.
extern "C" char* __cxa_demangle(const char* mangled, char* out, size_t* length, int* status);
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace ks {

namespace {

// Upper limit on the frames returned. The glibc branch asks for skip + 1 more, so trimming them
// does not eat into the 48.
constexpr int kDepth = 48;

#if defined(__GLIBC__)
// "module(symbol+offset) [address]" with the symbol readable.
QString frameText(const char* raw) {
  QString line = QString::fromLocal8Bit(raw);
  const int open = line.indexOf('('), plus = line.indexOf('+', open), close = line.indexOf(')', open);
  // Leaves the line as it is when there is no symbol to demangle, as in "lib(+0x10)". For
  // "lib(_Z1fv+0x10)", open is 3 and plus is 9, so the five characters "_Z1fv" are cut out and the
  // result reads "lib(f()+0x10)".
  if (open < 0 || plus <= open + 1 || close < plus) return line;
  const QByteArray mangled = line.mid(open + 1, plus - open - 1).toLocal8Bit();
  int status = 0;
  char* name = ::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status);
  // A plain C name such as "main" is not a mangled one, so demangling fails and the raw line
  // stands.
  if (status != 0 || !name) return line;
  line = line.left(open + 1) + QString::fromLocal8Bit(name) + line.mid(plus);
  std::free(name);
  return line;
}
#elif defined(_WIN32)
// "module(+offset) [address]": without debug symbols the module and the offset into it are what
// locate a frame.
QString frameText(void* address) {
  const QString at = QStringLiteral("[0x%1]").arg(quintptr(address), 0, 16);
  HMODULE module = nullptr;
  // The first flag makes the call look up the module containing this address; the second leaves
  // its reference count alone, so no FreeLibrary is owed.
  if (!address || !::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                        static_cast<LPCWSTR>(address), &module))
    return at;
  wchar_t path[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(module, path, MAX_PATH);
  QString name = QString::fromWCharArray(path, int(n));
  name = name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1);
  // A module handle is its load address, so the difference stays the same wherever the module is
  // loaded.
  const quintptr offset = quintptr(address) - quintptr(module);
  return QStringLiteral("%1(+0x%2) ").arg(name).arg(offset, 0, 16) + at;
}
#endif

}  // namespace

// Must stay a real call: the skip + 1 below counts this function's own frame, and inlining would
// drop a caller's frame instead.
__attribute__((noinline)) std::vector<void*> captureStack(int skip) {
#if defined(__GLIBC__)
  std::vector<void*> frames(size_t(kDepth + skip + 1));
  const int n = ::backtrace(frames.data(), int(frames.size()));
  frames.resize(size_t(n > 0 ? n : 0));
  // This call's own frame, then the ones the caller leaves out.
  const size_t drop = std::min(frames.size(), size_t(skip + 1));
  frames.erase(frames.begin(), frames.begin() + std::ptrdiff_t(drop));
  return frames;
#elif defined(_WIN32)
  std::vector<void*> frames(static_cast<size_t>(kDepth));
  // This call's own frame, then the ones the caller leaves out.
  const USHORT n = ::RtlCaptureStackBackTrace(DWORD(skip + 1), DWORD(frames.size()), frames.data(), nullptr);
  frames.resize(n);
  return frames;
#else
  (void)skip;
  return {};
#endif
}

QString stackTraceText(const std::vector<void*>& frames) {
#if defined(__GLIBC__)
  if (frames.empty()) return {};
  char** symbols = ::backtrace_symbols(frames.data(), int(frames.size()));
  if (!symbols) return {};
  QStringList lines;
  for (size_t i = 0; i < frames.size(); ++i) lines << QStringLiteral("#%1 ").arg(i) + frameText(symbols[i]);
  // The array and its strings are one allocation, released once and after the lines have copied
  // the text.
  std::free(symbols);
  return lines.join('\n');
#elif defined(_WIN32)
  QStringList lines;
  for (size_t i = 0; i < frames.size(); ++i) lines << QStringLiteral("#%1 ").arg(i) + frameText(frames[i]);
  return lines.join('\n');
#else
  (void)frames;
  return {};
#endif
}

// Skipping 1 removes this function's frame as well, so #0 is the caller; that too relies on it not
// being inlined.
__attribute__((noinline)) QString currentStackTrace() { return stackTraceText(captureStack(1)); }

}  // namespace ks
