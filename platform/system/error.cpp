/*
 * Builds errors from system codes, turns codes into text, and finds the code behind a text. The
 * factories keep the code beside a message ending in "(os error N)", and wrapping moves that
 * message into the causes without touching the code. Text comes from FormatMessageW on Windows; on
 * POSIX it comes from strerror_r, or from a fixed table for Win32 codes. The reverse lookup tries
 * a fixed range of codes and compares each one's text with the end of the message.
 */
#include "platform/system/error.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

#include "platform/system/text.h"

namespace ks::sys {

// Wraps a copy through the rvalue overload, so this error stays as it was.
Error Error::context(std::string phrase) const& { return Error(*this).context(std::move(phrase)); }

Error Error::context(std::string phrase) && {
  // Causes run from newest to oldest: "a" wrapped in "b" and then "c" has message "c" and causes
  // "b", "a". The old message has to move out before the phrase replaces it.
  causes_.insert(causes_.begin(), std::move(message_));
  message_ = std::move(phrase);
  return std::move(*this);
}

Error Error::os(int code) {
  Error e(systemErrorText(code) + " (os error " + std::to_string(code) + ")");
  e.osCode_ = code;
  return e;
}

// Call it straight after the failure, since another system call in between may overwrite the
// thread's last error.
Error Error::lastOs() {
#ifdef _WIN32
  return os(static_cast<int>(GetLastError()));
#else
  return os(errno);
#endif
}

// The stored code is a Win32 one even on POSIX, where os() stores errno, so osCode() alone does
// not tell them apart: 5 is denied access in one and EIO in the other.
Error Error::win32(int code) {
  Error e(win32ErrorText(code) + " (os error " + std::to_string(code) + ")");
  e.osCode_ = code;
  return e;
}

std::string systemErrorText(int code) {
#ifdef _WIN32
  return win32ErrorText(code);
#else
  char buf[256];
  // GNU strerror_r returns the text, which may not live in buf.
  const char* text = strerror_r(code, buf, sizeof buf);
  return text;
#endif
}

namespace {
bool endsWith(const std::string& text, const std::string& tail) {
  return !tail.empty() && text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
// Applied to both sides of the comparison, so "Access is denied.\r\n" and "Access is denied"
// match.
std::string trimmedEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  return text;
}
}  // namespace

int osErrorOfMessage(const std::string& message) {
  const std::string text = trimmedEnd(message);
  int best = 0;
  size_t bestLength = 0;
  auto consider = [&](int code, const std::string& candidate) {
    const std::string t = trimmedEnd(candidate);
    // Strictly longer, so among equal texts the code tried first stays, while a longer text beats
    // one that is merely its tail.
    if (t.size() > bestLength && endsWith(text, t)) {
      best = code;
      bestLength = t.size();
    }
  };
#ifdef _WIN32
  // Every system code has a text of its own; those without one are skipped.
  for (int code = 1; code < 16000; ++code) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (n == 0 || !buffer) continue;
    consider(code, fromWide(std::wstring_view(buffer, n)));
    // FormatMessageW allocated this buffer, so each turn frees it, and only after the view into it
    // has been used.
    LocalFree(buffer);
  }
#else
  for (int code = 1; code < 256; ++code) consider(code, systemErrorText(code));
  // Qt words these four in English whatever the locale.
  consider(EACCES, "Permission denied");
  consider(EMFILE, "Too many open files");
  consider(ENOENT, "No such file or directory");
  consider(ENOSPC, "No space left on device");
#endif
  return best;
}

std::string win32ErrorText(int code) {
#ifdef _WIN32
  wchar_t* buffer = nullptr;
  // No arguments are passed, so inserts are ignored and placeholders such as %1 stay in the text.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, static_cast<DWORD>(code), 0,
                           reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (n != 0 && buffer) {
    text = fromWide(std::wstring_view(buffer, n));
    LocalFree(buffer);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                           text.back() == '.'))
    text.pop_back();
  // Covers both a failed lookup and a text that trimming emptied, so callers get some wording for
  // every code.
  if (text.empty()) text = "Unknown error " + std::to_string(code);
  return text;
#else
  // The codes the service manager stand-in answers with, in the system's wording.
  switch (code) {
    case 2: return "The system cannot find the file specified";
    case 5: return "Access is denied";
    case 13: return "The data is invalid";
    case 120: return "This function is not supported on this system";
    case 122: return "The data area passed to a system call is too small";
    case 1052: return "The requested control is not valid for this service";
    case 1053: return "The service did not respond to the start or control request in a timely fashion";
    case 1056: return "An instance of the service is already running";
    case 1060: return "The specified service does not exist as an installed service";
    case 1061: return "The service cannot accept control messages at this time";
    case 1062: return "The service has not been started";
    case 1063: return "The service process could not connect to the service controller";
    case 1067: return "The process terminated unexpectedly";
    case 1072: return "The specified service has been marked for deletion";
    case 1073: return "The specified service already exists";
    default: return "Unknown error " + std::to_string(code);
  }
#endif
}

}  // namespace ks::sys
