/*
 * Starts the runner suspended, puts it in a job object that carries the limits, and only then lets
 * it run. Two pipes carry the request and the answer, each served by a Worker thread, while the
 * calling thread waits for the process until the deadline. The workers use runLimited's local
 * variables by reference, so both are joined before the outcome is judged. Ending the process
 * comes before joining, because join cancels pipe calls that are still blocked.
 */
#include "sandbox_process.h"
#include <windows.h>
#include <algorithm>
#include <functional>
#include <vector>

namespace hostlink_script {

namespace {

// The first call measures and the second converts. Empty text returns early because the API treats
// a length of 0 as an error. The explicit length means no terminator is counted.
std::wstring wide(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
  std::wstring w(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
  return w;
}

std::string narrow(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// Must be called before anything else that may replace the thread's last error.
std::string systemError(const char* what) { return std::string(what) + ": Windows error " + std::to_string(GetLastError()); }

// Sole owner of a handle. Win32 calls signal failure with either null or INVALID_HANDLE_VALUE, so
// reset() closes neither.
struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE v) : h(v) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  void reset() {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = nullptr;
  }
};

// An inheritable pipe end for the runner and a private one for us.
bool makePipe(Handle& childEnd, Handle& ourEnd, bool childReads) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, &sa, 0)) return false;
  childEnd.h = childReads ? r : w;
  ourEnd.h = childReads ? w : r;
  // Both ends are created inheritable, so the flag is taken off ours. A child holding a copy of
  // the write end would keep the reader from ever seeing the end of the input.
  return SetHandleInformation(ourEnd.h, HANDLE_FLAG_INHERIT, 0) != 0;
}

// A thread whose blocking pipe call can be cancelled: another process that inherited a copy of
// a pipe end by accident would otherwise keep it waiting.
class Worker {
 public:
  explicit Worker(std::function<void()> body) : body_(std::move(body)) {
    // The thread may run at once, so body_ has to be set before this point. It also keeps a
    // pointer to this object, which is why a Worker cannot be copied.
    thread_ = CreateThread(nullptr, 0, &Worker::start, this, 0, nullptr);
    if (!thread_) body_();
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker() { join(); }
  // Call this only once the runner has ended, since a transfer still blocked after 100 ms is
  // cancelled. The cancel repeats because it has no effect when the thread is between two calls.
  // Clearing thread_ makes a second join, such as the destructor's, do nothing.
  void join() {
    if (!thread_) return;
    while (WaitForSingleObject(thread_, 100) == WAIT_TIMEOUT) CancelSynchronousIo(thread_);
    CloseHandle(thread_);
    thread_ = nullptr;
  }

 private:
  static DWORD WINAPI start(void* self) {
    static_cast<Worker*>(self)->body_();
    return 0;
  }
  std::function<void()> body_;
  HANDLE thread_ = nullptr;
};

}  // namespace

ProcessOutcome runLimited(const std::string& program, const std::string& input, const ProcessLimits& limits) {
  ProcessOutcome outcome;
  // Taken before the setup, so the time to start the runner counts against the limit.
  const ULONGLONG started = GetTickCount64();
  Handle job(CreateJobObjectW(nullptr, nullptr));
  if (!job.h) {
    outcome.error = systemError("the script sandbox has no job object");
    return outcome;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
  // The limit of one active process stops the runner from starting others. Closing the last job
  // handle ends whatever is still in the job, and an unhandled exception ends the runner without
  // an error dialog that would wait for a user.
  info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_PROCESS_TIME |
                                          JOB_OBJECT_LIMIT_ACTIVE_PROCESS | JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
                                          JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
  info.BasicLimitInformation.ActiveProcessLimit = 1;
  // The unit is 100 nanoseconds: 6 seconds become 60,000,000.
  info.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart = LONGLONG(limits.cpuSeconds) * 10000000LL;
  info.ProcessMemoryLimit = limits.addressSpace;
  if (!SetInformationJobObject(job.h, JobObjectExtendedLimitInformation, &info, sizeof info)) {
    outcome.error = systemError("the script sandbox could not be limited");
    return outcome;
  }

  Handle childIn, toChild, childOut, fromChild;
  if (!makePipe(childIn, toChild, true) || !makePipe(childOut, fromChild, false)) {
    outcome.error = systemError("the script sandbox has no channel");
    return outcome;
  }
  Handle nul(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  if (nul.h == INVALID_HANDLE_VALUE) nul.h = nullptr;
  if (nul.h) SetHandleInformation(nul.h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);

  // Only the three standard handles reach the runner.
  HANDLE inherited[3] = {childIn.h, childOut.h, nul.h};
  // Leaves the third entry out when NUL could not be opened, so no null handle enters the list.
  const DWORD inheritedCount = nul.h ? 3 : 2;
  SIZE_T attrSize = 0;
  // This call is expected to fail; it only reports the size the buffer needs.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attrSize);
  std::vector<char> attrBuffer(attrSize);
  auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuffer.data());
  if (!InitializeProcThreadAttributeList(attrs, 1, 0, &attrSize) ||
      !UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, inheritedCount * sizeof(HANDLE),
                                 nullptr, nullptr)) {
    outcome.error = systemError("the script sandbox did not start");
    return outcome;
  }
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = childIn.h;
  si.StartupInfo.hStdOutput = childOut.h;
  si.StartupInfo.hStdError = nul.h ? nul.h : childOut.h;
  const std::wstring path = wide(program);
  // Quoted so that a path with spaces stays one argument. It is a separate string because
  // CreateProcessW may write to the buffer.
  std::wstring commandLine = L"\"" + path + L"\"";
  PROCESS_INFORMATION pi{};
  // Suspended until it is in the job, so that none of its code runs without the limits.
  const BOOL created = CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                      CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                                      nullptr, &si.StartupInfo, &pi);
  // The list refers to the inherited array instead of copying it, so that array must live until
  // here.
  DeleteProcThreadAttributeList(attrs);
  if (!created) {
    outcome.error = systemError("the script sandbox did not start");
    return outcome;
  }
  Handle process(pi.hProcess);
  Handle thread(pi.hThread);
  if (!AssignProcessToJobObject(job.h, process.h)) {
    outcome.error = systemError("the script sandbox could not be limited");
    // The process did not join the job, so closing the job would not end it, and it would stay
    // suspended.
    TerminateProcess(process.h, 1);
    WaitForSingleObject(process.h, INFINITE);
    return outcome;
  }
  // Our copies of the runner's ends must go, or the reader would not see the pipe break when the
  // runner exits.
  childIn.reset();
  childOut.reset();
  nul.reset();
  ResumeThread(thread.h);

  // Anonymous pipes block: one thread feeds the runner, another collects its answer, and this
  // one watches the clock.
  Worker writer([&] {
    size_t done = 0;
    while (done < input.size()) {
      DWORD n = 0;
      // Sends at most 1 MiB per call, which also keeps the size within a DWORD: 2.5 MiB goes out
      // as 1, 1 and 0.5.
      const DWORD chunk = DWORD(std::min<size_t>(input.size() - done, 1u << 20));
      if (!WriteFile(toChild.h, input.data() + done, chunk, &n, nullptr)) break;
      done += n;
    }
    // Closing the write end tells the runner that its input is complete; it reads until then.
    toChild.reset();
  });
  // Runs beside the writer so that a full answer pipe cannot stall the runner. Until the join,
  // outcome.output belongs to this thread.
  Worker reader([&] {
    char buffer[65536];
    DWORD n = 0;
    while (ReadFile(fromChild.h, buffer, sizeof buffer, &n, nullptr) && n > 0) outcome.output.append(buffer, n);
  });
  const ULONGLONG elapsed = GetTickCount64() - started;
  // With 30 ms used of 5000 the wait is 4970. Past the deadline it is 0, which only checks whether
  // the process has already ended; the comparison also keeps the unsigned subtraction from
  // wrapping.
  const DWORD left = elapsed >= limits.timeoutMs ? 0 : DWORD(limits.timeoutMs - elapsed);
  const bool timedOut = WaitForSingleObject(process.h, left) == WAIT_TIMEOUT;
  if (timedOut) {
    TerminateJobObject(job.h, 1);
    WaitForSingleObject(process.h, INFINITE);
  }
  // The runner's pipe ends are gone with it: both threads end now.
  writer.join();
  reader.join();

  DWORD code = 0;
  GetExitCodeProcess(process.h, &code);
  FILETIME creation, exit, kernel, user;
  ULONGLONG userTime = 0;
  if (GetProcessTimes(process.h, &creation, &exit, &kernel, &user))
    userTime = (ULONGLONG(user.dwHighDateTime) << 32) | user.dwLowDateTime;
  // The job ends a process over its time limit with a non-zero code, so the user time tells this
  // case from other failures. Kernel time is left out because the job limit counts user time
  // alone.
  if (timedOut || (code != 0 && userTime >= ULONGLONG(limits.cpuSeconds) * 10000000ULL)) {
    outcome.kind = ProcessOutcome::Kind::timedOut;
  } else if (code == 0) {
    outcome.kind = ProcessOutcome::Kind::finished;
  } else {
    outcome.kind = ProcessOutcome::Kind::failed;
    outcome.error = "the script sandbox ended with exit code " + std::to_string(code);
  }
  return outcome;
}

std::string ownModuleDir() {
  HMODULE self = nullptr;
  // Looks the module up by an address inside it. The reference count stays unchanged, so there is
  // nothing to release.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&ownModuleDir), &self))
    return {};
  std::wstring path(32768, L'\0');
  const DWORD n = GetModuleFileNameW(self, path.data(), DWORD(path.size()));
  // A result as long as the buffer means the path was cut off, and it is treated as unknown.
  if (n == 0 || n >= path.size()) return {};
  path.resize(n);
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::string(".") : narrow(path.substr(0, slash));
}

// Anything that has attributes and is not a folder counts as a file.
bool fileExists(const std::string& path) {
  const DWORD a = GetFileAttributesW(wide(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace hostlink_script
