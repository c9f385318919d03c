#include <windows.h>
#include <tlhelp32.h>

#include <vector>

#include "platform/system/cmdline.h"
#include "platform/system/process.h"
#include "platform/system/sha256.h"
#include "platform/system/text.h"

namespace ks::sys {
namespace {

HANDLE h(intptr_t v) { return reinterpret_cast<HANDLE>(v); }
intptr_t v(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }
void closeHandle(intptr_t& handle) {
  if (handle != -1 && handle != 0) CloseHandle(h(handle));
  handle = -1;
}

}  // namespace

Result<std::string> currentExecutablePath() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return Error::lastOs();
    if (n < buf.size()) return fromWide(std::wstring_view(buf.data(), n));
    if (buf.size() >= 32768) return Error::os(ERROR_INSUFFICIENT_BUFFER);
    buf.resize(buf.size() * 2);
  }
}

const char* executableSuffix() { return ".exe"; }
char pathSeparator() { return '\\'; }
uint32_t currentProcessId() { return GetCurrentProcessId(); }

// VerifiedImage ---------------------------------------------------------------------------

Result<VerifiedImage> VerifiedImage::open(const std::string& path) {
  VerifiedImage img;
  img.path_ = path;
  // Read-only sharing: while this handle is open nobody can write, replace or delete the file.
  HANDLE file = CreateFileW(toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Error::lastOs();
  img.handle_ = v(file);
  Sha256 hash;
  char buf[4096];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file, buf, sizeof buf, &n, nullptr)) return Error::lastOs();
    if (n == 0) break;
    hash.update(buf, n);
  }
  img.sha256_ = hash.finishHex();
  return img;
}

VerifiedImage::VerifiedImage(VerifiedImage&& o) noexcept
    : path_(std::move(o.path_)), sha256_(std::move(o.sha256_)), handle_(o.handle_), image_(o.image_) {
  o.handle_ = o.image_ = -1;
}

VerifiedImage& VerifiedImage::operator=(VerifiedImage&& o) noexcept {
  if (this != &o) {
    closeHandle(handle_);
    path_ = std::move(o.path_);
    sha256_ = std::move(o.sha256_);
    handle_ = o.handle_;
    image_ = o.image_;
    o.handle_ = o.image_ = -1;
  }
  return *this;
}

VerifiedImage::~VerifiedImage() { closeHandle(handle_); }

Status probeReadable(const std::string& path) {
  HANDLE file = CreateFileW(toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Error::lastOs();
  CloseHandle(file);
  return {};
}

// Job -------------------------------------------------------------------------------------

Result<Job> Job::create() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (!job) return Error::lastOs();
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
  info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info)) {
    Error e = Error::lastOs();
    CloseHandle(job);
    return e;
  }
  Job j;
  j.handle_ = v(job);
  return j;
}

Job::Job(Job&& o) noexcept : handle_(o.handle_) { o.handle_ = -1; }
Job& Job::operator=(Job&& o) noexcept {
  if (this != &o) {
    close();
    handle_ = o.handle_;
    o.handle_ = -1;
  }
  return *this;
}
Job::~Job() { close(); }
void Job::close() { closeHandle(handle_); }

Status Job::adoptSuspended(uint32_t pid) {
  HANDLE process = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return Error::lastOs();
  if (!AssignProcessToJobObject(h(handle_), process)) {
    Error e = Error::lastOs();
    TerminateProcess(process, 1);
    CloseHandle(process);
    return e;
  }
  // A process created suspended has one thread, its first.
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    Error e = Error::lastOs();
    TerminateProcess(process, 1);
    CloseHandle(process);
    return e;
  }
  int resumed = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != pid) continue;
    HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
    if (!thread) continue;
    if (ResumeThread(thread) != static_cast<DWORD>(-1)) ++resumed;
    CloseHandle(thread);
  }
  CloseHandle(snapshot);
  if (resumed == 0) {
    Error e = Error::lastOs();
    TerminateProcess(process, 1);
    CloseHandle(process);
    return e;
  }
  CloseHandle(process);
  return {};
}

// ChildProcess ----------------------------------------------------------------------------

ChildProcess::ChildProcess(ChildProcess&& o) noexcept
    : pid_(o.pid_), process_(o.process_), thread_(o.thread_), group_(o.group_), exited_(o.exited_) {
  o.process_ = o.thread_ = -1;
  o.pid_ = 0;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& o) noexcept {
  if (this != &o) {
    closeHandle(process_);
    closeHandle(thread_);
    pid_ = o.pid_;
    process_ = o.process_;
    thread_ = o.thread_;
    exited_ = o.exited_;
    o.process_ = o.thread_ = -1;
    o.pid_ = 0;
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  closeHandle(process_);
  closeHandle(thread_);
}

void ChildProcess::terminate() {
  if (process_ != -1) TerminateProcess(h(process_), 1);
}

Result<std::optional<ExitStatus>> ChildProcess::tryWait() {
  if (exited_) return exited_;
  DWORD w = WaitForSingleObject(h(process_), 0);
  if (w == WAIT_FAILED) return Error::lastOs();
  if (w == WAIT_TIMEOUT) return std::optional<ExitStatus>{};
  DWORD code = 0;
  if (!GetExitCodeProcess(h(process_), &code)) return Error::lastOs();
  exited_ = ExitStatus{false, code};
  return exited_;
}

// PipeReader ------------------------------------------------------------------------------

PipeReader::PipeReader(PipeReader&& o) noexcept : handle_(o.handle_) { o.handle_ = -1; }
PipeReader& PipeReader::operator=(PipeReader&& o) noexcept {
  if (this != &o) {
    close();
    handle_ = o.handle_;
    o.handle_ = -1;
  }
  return *this;
}
PipeReader::~PipeReader() { close(); }
void PipeReader::close() { closeHandle(handle_); }

Result<size_t> PipeReader::read(void* buffer, size_t size) {
  DWORD n = 0;
  if (!ReadFile(h(handle_), buffer, static_cast<DWORD>(size), &n, nullptr)) {
    DWORD e = GetLastError();
    if (e == ERROR_BROKEN_PIPE) return size_t{0};
    return Error::os(static_cast<int>(e));
  }
  return static_cast<size_t>(n);
}

// Launch ----------------------------------------------------------------------------------

struct Launcher {
  static ChildProcess make(const PROCESS_INFORMATION& pi) {
    ChildProcess c;
    c.pid_ = pi.dwProcessId;
    c.process_ = v(pi.hProcess);
    c.thread_ = v(pi.hThread);
    return c;
  }
};

namespace {
// An inheritable duplicate of a standard handle, or none.
HANDLE inheritableStd(DWORD which) {
  HANDLE std = GetStdHandle(which);
  if (std == nullptr || std == INVALID_HANDLE_VALUE) return nullptr;
  HANDLE dup = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), std, GetCurrentProcess(), &dup, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return nullptr;
  return dup;
}
}  // namespace

std::variant<Launched, LaunchError> launchConfined(const VerifiedImage& image, const std::string& programPath,
                                                   const std::string& argument, const std::string& workingDir,
                                                   Job& job) {
  (void)image;  // held open by the caller: the file cannot change until the start has finished
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return LaunchError{LaunchError::launch, Error::lastOs()};
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  HANDLE in = inheritableStd(STD_INPUT_HANDLE);
  HANDLE out = inheritableStd(STD_OUTPUT_HANDLE);

  // Only the three standard handles reach the core.
  std::vector<HANDLE> inherit{writeEnd};
  if (in) inherit.push_back(in);
  if (out) inherit.push_back(out);
  SIZE_T attrSize = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attrSize);
  std::vector<char> attrBuf(attrSize);
  auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuf.data());
  bool haveList = InitializeProcThreadAttributeList(attrs, 1, 0, &attrSize) &&
                  UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit.data(),
                                            inherit.size() * sizeof(HANDLE), nullptr, nullptr);
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = in;
  si.StartupInfo.hStdOutput = out;
  si.StartupInfo.hStdError = writeEnd;
  if (haveList) si.lpAttributeList = attrs;

  std::wstring program = toWide(programPath);
  std::wstring commandLine = toWide(quoteWindowsArgument(programPath) + " " + argument);
  std::wstring cwd = toWide(workingDir);
  PROCESS_INFORMATION pi{};
  // Created suspended: none of its code runs before it is in the job.
  DWORD flags = CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | (haveList ? EXTENDED_STARTUPINFO_PRESENT : 0);
  BOOL created = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                cwd.c_str(), &si.StartupInfo, &pi);
  DWORD createError = created ? 0 : GetLastError();
  if (haveList) DeleteProcThreadAttributeList(attrs);
  CloseHandle(writeEnd);
  if (in) CloseHandle(in);
  if (out) CloseHandle(out);
  if (!created) {
    CloseHandle(readEnd);
    return LaunchError{LaunchError::launch, Error::os(static_cast<int>(createError))};
  }
  if (!AssignProcessToJobObject(h(job.nativeHandle()), pi.hProcess)) {
    Error e = Error::lastOs();
    // It never ran: end it before it can.
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, 5000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(readEnd);
    return LaunchError{LaunchError::confine, e};
  }
  if (ResumeThread(pi.hThread) == static_cast<DWORD>(-1)) {
    Error e = Error::lastOs();
    TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(readEnd);
    return LaunchError{LaunchError::launch, e};
  }
  Launched launched{Launcher::make(pi), PipeReader(v(readEnd))};
  return launched;
}

// Stale processes ----------------------------------------------------------------------------

Result<bool> endProcessRunning(uint32_t pid, const std::string& imagePath, std::chrono::milliseconds wait) {
  if (pid == 0 || pid == GetCurrentProcessId()) return false;
  std::wstring wanted = toWide(imagePath);
  std::vector<wchar_t> full(32768);
  DWORD n = GetFullPathNameW(wanted.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n == 0 || n >= full.size()) return Error::lastOs();
  // The handle pins the process: what is checked is what is terminated.
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
  if (!process) {
    DWORD e = GetLastError();
    if (e == ERROR_INVALID_PARAMETER) return false;
    return Error::os(static_cast<int>(e));
  }
  struct Closer {
    HANDLE h;
    ~Closer() { CloseHandle(h); }
  } closer{process};
  std::vector<wchar_t> image(32768);
  DWORD size = static_cast<DWORD>(image.size());
  if (!QueryFullProcessImageNameW(process, 0, image.data(), &size)) return false;
  if (CompareStringOrdinal(image.data(), static_cast<int>(size), full.data(), static_cast<int>(n), TRUE) != CSTR_EQUAL)
    return false;
  DWORD code = 0;
  if (GetExitCodeProcess(process, &code) && code != STILL_ACTIVE) return false;
  if (!TerminateProcess(process, 1)) return Error::lastOs();
  if (WaitForSingleObject(process, static_cast<DWORD>(wait.count())) != WAIT_OBJECT_0)
    return Error("process " + std::to_string(pid) + " did not end after it was terminated");
  return true;
}

}  // namespace ks::sys
