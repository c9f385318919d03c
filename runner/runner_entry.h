#pragma once
// What a start of `Kestrova` decides before any window exists: the one-shot stale-proxy clean-up,
// the hand-over to a running main window, or a real start that hosts the application. The
// platform's pieces come in through RunnerHost, so that the order is the same everywhere.
#include <string>
#include <vector>

namespace ks::runner {

// The native library's exports the runner calls, resolved by name when used; none is required.
inline constexpr const char* kClearStaleProxyExport = "verdane_clear_stale_proxy";
inline constexpr const char* kFindRunningWindowExport = "verdane_find_running_window";
inline constexpr const char* kActivateWindowExport = "verdane_activate_window";
inline constexpr const char* kWindowMessageExport = "verdane_window_message";
inline constexpr const char* kClearStaleProxySwitch = "--clear-stale-proxy";

using ClearStaleProxyFn = bool (*)();
using FindRunningWindowFn = void* (*)();
using ActivateWindowFn = void (*)(void*);

// The platform side of a start; the host owns nothing of the runner's.
class RunnerHost {
 public:
  virtual ~RunnerHost() = default;
  // An export of the native library; null when the library or the export is missing.
  virtual void* nativeSymbol(const char* name) = 0;
  // Attaches to the parent's console, or opens one when a debugger is attached.
  virtual void prepareConsole() = 0;
  // Initialises the thread's COM apartment (Windows); nothing elsewhere.
  virtual void prepareThread() = 0;
  // Creates the main window for the project "data" beside the program with these entry-point
  // arguments and runs the message loop: 0 when the loop ended, 1 when the window could not be made.
  virtual int hostApplication(std::vector<std::string> arguments) = 0;
};

// Runs a start over `arguments` (program name excluded, UTF-8) and returns the exit code.
int runRunner(std::vector<std::string> arguments, RunnerHost& host);

// UTF-16 arguments as UTF-8; one that is not valid UTF-16 is passed on as an empty argument.
std::vector<std::string> argumentsFromUtf16(const std::vector<std::u16string>& arguments);

#ifdef _WIN32
// The process command line split by the shell's rules, program name dropped, as UTF-8.
std::vector<std::string> windowsArguments();
// Attaches to the parent's console; without one, opens a console only under a debugger and points
// the standard streams at it, and then the engine's (`resyncEngineStreams`, may be null). True when
// a console is in use.
bool prepareWindowsConsole(void (*resyncEngineStreams)() = nullptr);
// A single-threaded COM apartment for this (the UI) thread.
void initComApartment();
#endif

}  // namespace ks::runner
