// The native library's named-pipe server on Windows, driven through its C exports as the app's
// bridge drives it; run under Wine by scripts/test.d/windows-cross.sh.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "native/hostlink/function_ids.h"
#include "native/hostlink/hostlink_abi.h"
#include "native/hostlink/wire_codec.h"
#include "platform/system/account.h"
#include "tests/platform/system/wintest.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fn = hostlink::fn;

// The app's inboxes: the library posts replies and events here from its own threads.
std::mutex g_mu;
std::condition_variable g_cv;
// One queue per port, guarded by g_mu. Messages that nobody takes stay until the program ends.
std::map<int64_t, std::deque<Bytes>> g_inbox;

// Copies the bytes, so the message no longer depends on the caller's buffer once this returns. All
// waiters are woken because each may wait for another port; waking just one could pick a thread
// whose queue is still empty.
bool postToInbox(int64_t port, const uint8_t* data, intptr_t len) {
  {
    std::lock_guard lock(g_mu);
    g_inbox[port].emplace_back(data, data + len);
  }
  g_cv.notify_all();
  return true;
}

// Takes the oldest message of the port, or gives none after `ms` milliseconds. The condition is
// tested before the wait, so a message posted earlier is found at once.
std::optional<Bytes> take(int64_t port, int ms = 10000) {
  std::unique_lock lock(g_mu);
  if (!g_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !g_inbox[port].empty(); })) return std::nullopt;
  Bytes b = std::move(g_inbox[port].front());
  g_inbox[port].pop_front();
  return b;
}

// Argument buffers: the values without an action byte.
struct Args {
  // Out starts with the byte 0, which buffer() leaves out again.
  hostlink::wire::Out out{0};
  Args& text(const std::string& s) { out.text(s); return *this; }
  Args& handle(const void* h) { out.u64(uint64_t(uintptr_t(h))); return *this; }
  Args& frame(const std::string& s) { out.bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size()); return *this; }
  // Moves the values into a buffer from hostlink_buffer_new and gives it away with its length;
  // nothing here frees it. Without values the length is 0 and the copy is skipped.
  std::pair<uint8_t*, int32_t> buffer() {
    auto& d = out.data();
    int32_t n = int32_t(d.size() - 1);
    uint8_t* p = hostlink_buffer_new(n);
    if (n > 0) std::memcpy(p, d.data() + 1, size_t(n));
    return {p, n};
  }
};

// Returns without waiting; the reply arrives in g_inbox under `port`, where the caller has to
// take() it.
void callAsync(int function, int64_t port, Args args) {
  auto [p, n] = args.buffer();
  hostlink_call(function, port, p, n, n);
}

// The reply's memory belongs to the library, so it is copied before it goes back with the same
// pointer and length.
Bytes callSync(int function, Args args) {
  auto [p, n] = args.buffer();
  HostlinkReply r = hostlink_call_sync(function, p, n, n);
  Bytes out(r.ptr, r.ptr + r.len);
  hostlink_reply_free(r.ptr, r.len);
  return out;
}

// Skips the status byte, which the tests expect to be 0 for success and 1 for an error. The reply
// must not be empty, or size() - 1 would wrap around.
std::string replyText(const Bytes& reply) {
  hostlink::wire::In in(reply.data() + 1, reply.size() - 1);
  return in.text();
}

// The kinds the tests rely on: 0 is a client that connected, with its pid if known; 1 is a frame,
// carried in `data`; 2 is a client that left. At the end of the stream only `end` is set and the
// kind stays -1.
struct Event {
  int32_t kind = -1;
  std::optional<uint32_t> pid;
  std::string data;
  std::optional<std::string> error;
  bool end = false;
};

// Gives none when nothing came in time, which the tests also use with a short wait to show that no
// event was sent. A first byte of 2 marks the end of the stream. Otherwise the fields must be read
// in wire order, since each optional one is preceded by a flag that tells whether it is there.
std::optional<Event> nextEvent(int64_t port, int ms = 10000) {
  auto m = take(port, ms);
  if (!m) return std::nullopt;
  Event e;
  if ((*m)[0] == 2) {
    e.end = true;
    return e;
  }
  hostlink::wire::In in(m->data() + 1, m->size() - 1);
  e.kind = in.i32();
  if (in.boolean()) e.pid = in.u32();
  auto d = in.bytes();
  e.data.assign(d.begin(), d.end());
  if (in.boolean()) e.error = in.text();
  return e;
}

// Each port is used for one purpose only, so a late message cannot be mistaken for the reply to a
// later call. It needs no lock, as only the test thread counts it up.
int64_t g_nextPort = 1000;

// The process id and tick count give 8 hex digits each and the counter 16: 32 in all, and the 33rd
// char is the closing zero. The counter keeps two names apart within the same tick.
std::string uniquePipeName() {
  char hex[33];
  std::snprintf(hex, sizeof(hex), "%08lx%08lx%016llx", GetCurrentProcessId(), GetTickCount(),
                static_cast<unsigned long long>(g_nextPort++));
  return std::string("\\\\.\\pipe\\KestrovaCore_") + hex;
}

// Widens char by char, which is right for ASCII text only; it does not decode UTF-8.
std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A bound server with its events stream attached.
struct Server {
  // Null when the bind failed, with the reason in `error`. Otherwise it stands for a reference
  // that the test gives up with hostlink_IpcServer_dec after closing the server.
  void* handle = nullptr;
  int64_t events = 0;
  std::string error;
};

// Binds, then attaches the events stream, each step waiting for its reply. A failed bind returns
// before any reference or events port is taken, so there is nothing to close.
Server bindServer(const std::string& name) {
  Server s;
  int64_t port = g_nextPort++;
  callAsync(fn::ipcServerBind, port, Args().text(name));
  auto reply = take(port);
  if (!reply || reply->empty()) {
    s.error = "no reply to bind";
    return s;
  }
  if ((*reply)[0] != 0) {
    s.error = replyText(*reply);
    return s;
  }
  hostlink::wire::In in(reply->data() + 1, reply->size() - 1);
  s.handle = in.handle();
  s.events = g_nextPort++;
  int64_t ack = g_nextPort++;
  // A handle that goes into an argument buffer gets an inc of its own first, here as in sendFrame
  // and closeServer, so that the test's reference is still there for the final dec.
  hostlink_IpcServer_inc(s.handle);
  // The events port travels as decimal text, while the reply to this call goes to `ack`. Two ports
  // keep the reply out of the events, and waiting for it means that no test connects a client
  // before the call has been answered.
  callAsync(fn::ipcServerEvents, ack, Args().handle(s.handle).text(std::to_string(s.events)));
  take(ack);
  return s;
}

// Waits for the outcome: the single byte 0 when the frame was sent, or 1 followed by the error
// text.
Bytes sendFrame(const Server& s, const std::string& frame) {
  hostlink_IpcServer_inc(s.handle);
  return callSync(fn::ipcServerSend, Args().handle(s.handle).frame(frame));
}

// Waits until the close is answered but keeps the test's reference; the caller still has to dec
// the handle. The end mark can be read from the events port afterwards.
void closeServer(Server& s) {
  int64_t port = g_nextPort++;
  hostlink_IpcServer_inc(s.handle);
  callAsync(fn::ipcServerClose, port, Args().handle(s.handle));
  take(port);
}

// Only a busy pipe is tried again, for 50 rounds of up to 200 ms, so about ten seconds; any other
// error, such as a pipe that does not exist, returns at once. The result of the wait is not looked
// at, because another client may take the free instance first and only CreateFileW can tell.
HANDLE connectClient(const std::string& name) {
  for (int i = 0; i < 50; ++i) {
    HANDLE h = CreateFileW(wide(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    if (GetLastError() != ERROR_PIPE_BUSY) return h;
    WaitNamedPipeW(wide(name).c_str(), 200);
  }
  return INVALID_HANDLE_VALUE;
}

bool writeRaw(HANDLE h, const std::string& bytes) {
  DWORD put = 0;
  return WriteFile(h, bytes.data(), DWORD(bytes.size()), &put, nullptr) && put == bytes.size();
}

std::string head(size_t len) {
  uint32_t l = uint32_t(len);
  return std::string(reinterpret_cast<const char*>(&l), 4);
}

// Reads exactly n bytes; none when the pipe broke first.
std::optional<std::string> readRaw(HANDLE h, size_t n) {
  std::string out(n, '\0');
  size_t got = 0;
  while (got < n) {
    DWORD r = 0;
    if (!ReadFile(h, out.data() + got, DWORD(n - got), &r, nullptr) || r == 0) return std::nullopt;
    got += r;
  }
  return out;
}

// Only Wine's ntdll exports wine_get_version, so finding it tells Wine from Windows.
bool underWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Every test calls this first, so none depends on another having run before it. The child modes of
// main() do not need it, as they use plain pipe calls.
void init() {
  static bool done = false;
  if (done) return;
  done = true;
  hostlink_store_post(&postToInbox);
}

KS_WINTEST(bind_refuses_a_name_outside_the_pipe_folder) {
  init();
  Server odd = bindServer("C:\\not-a-pipe");
  KS_CHECK(odd.handle == nullptr);
  KS_CHECK(odd.error.find("not a local pipe name") != std::string::npos);
}

KS_WINTEST(bind_refuses_a_name_that_is_served_already) {
  init();
  std::string name = uniquePipeName();
  Server first = bindServer(name);
  KS_CHECK(first.handle != nullptr);
  Server second = bindServer(name);
  // Here the second bind may succeed, so both servers are closed and released before the skip
  // leaves the test.
  if (second.handle != nullptr && underWine()) {
    closeServer(second);
    hostlink_IpcServer_dec(second.handle);
    closeServer(first);
    hostlink_IpcServer_dec(first.handle);
    KS_SKIP("Wine does not enforce FILE_FLAG_FIRST_PIPE_INSTANCE");
  }
  KS_CHECK(second.handle == nullptr);
  KS_CHECK(second.error.find("CreateNamedPipe") != std::string::npos);
  closeServer(first);
  auto end = nextEvent(first.events);
  KS_CHECK(end && end->end);
  hostlink_IpcServer_dec(first.handle);
}

KS_WINTEST(a_client_is_reported_with_its_pid_and_frames_travel_whole_both_ways) {
  init();
  std::string name = uniquePipeName();
  Server s = bindServer(name);
  KS_CHECK(s.handle != nullptr);
  HANDLE client = connectClient(name);
  KS_CHECK(client != INVALID_HANDLE_VALUE);
  auto ev = nextEvent(s.events);
  KS_CHECK(ev && ev->kind == 0);
  if (!ev->pid) KS_SKIP("GetNamedPipeClientProcessId gave no process id here");
  KS_CHECK_EQ(*ev->pid, uint32_t(GetCurrentProcessId()));

  // A small frame in two writes, then a large one and a small one in one write.
  KS_CHECK(writeRaw(client, head(4) + "pi"));
  // The length 4 and "pi" are already on their way; the frame is complete only with these two
  // bytes and must arrive as one "ping".
  KS_CHECK(writeRaw(client, "ng"));
  std::string large(300000, 'x');
  // One odd byte makes shifted or reordered pieces show in the comparison, which a run of equal
  // bytes would hide.
  large[12345] = 'y';
  KS_CHECK(writeRaw(client, head(large.size()) + large + head(3) + "end"));
  for (const std::string& want : {std::string("ping"), large, std::string("end")}) {
    auto m = nextEvent(s.events);
    KS_CHECK(m && m->kind == 1);
    KS_CHECK(m->data == want);
  }

  KS_CHECK_EQ(sendFrame(s, "pong"), Bytes{0});
  auto back = readRaw(client, 8);
  KS_CHECK(back && *back == head(4) + "pong");
  // A frame larger than the pipe's buffer: the write waits for the client to read.
  std::string big(200000, 'b');
  std::optional<std::string> bigBack;
  // sendFrame blocks this thread until the frame is written, so the reading has to happen on
  // another one; reading after the send would wait forever. `bigBack` needs no lock because it is
  // looked at only after the join.
  std::thread reader([&] { bigBack = readRaw(client, 4 + big.size()); });
  Bytes sent = sendFrame(s, big);
  reader.join();
  KS_CHECK_EQ(sent, Bytes{0});
  KS_CHECK(bigBack && *bigBack == head(big.size()) + big);

  // A second client while one is served waits, unreported, and is served once the first goes.
  HANDLE other = connectClient(name);
  KS_CHECK(other != INVALID_HANDLE_VALUE);
  // The bytes are written before the server turns to this client. They must be kept and come out
  // as its first frame once it is served.
  KS_CHECK(writeRaw(other, head(6) + "second"));
  KS_CHECK(!nextEvent(s.events, 300));

  CloseHandle(client);
  auto gone = nextEvent(s.events);
  KS_CHECK(gone && gone->kind == 2);
  // A client that closes its end has left in the ordinary way, so the event carries no error.
  KS_CHECK(!gone->error);
  auto next = nextEvent(s.events);
  KS_CHECK(next && next->kind == 0);
  auto said = nextEvent(s.events);
  KS_CHECK(said && said->kind == 1 && said->data == "second");
  CloseHandle(other);
  auto left = nextEvent(s.events);
  KS_CHECK(left && left->kind == 2);
  auto none = sendFrame(s, "nobody");
  KS_CHECK(!none.empty() && none[0] == 1);
  KS_CHECK_EQ(replyText(none), std::string("no pipe client is connected"));
  closeServer(s);
  auto end = nextEvent(s.events);
  KS_CHECK(end && end->end);
  hostlink_IpcServer_dec(s.handle);
}

KS_WINTEST(every_connection_reports_its_own_pid_and_a_refused_client_alone_is_cut_off) {
  init();
  std::string name = uniquePipeName();
  Server s = bindServer(name);
  KS_CHECK(s.handle != nullptr);

  // The launched core (this process) connects first and leaves.
  HANDLE own = connectClient(name);
  KS_CHECK(own != INVALID_HANDLE_VALUE);
  auto ev = nextEvent(s.events);
  KS_CHECK(ev && ev->kind == 0);
  if (!ev->pid) KS_SKIP("GetNamedPipeClientProcessId gave no process id here");
  const uint32_t launched = *ev->pid;
  CloseHandle(own);
  auto left = nextEvent(s.events);
  KS_CHECK(left && left->kind == 2);

  // Another process connects on the same server: its own pid is reported, not the first one.
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  // The program starts itself in its --client mode, see runClient. The quotes keep a path with
  // spaces in one piece, and the string must be writable because CreateProcessW may change it in
  // place.
  std::wstring cmd = L"\"" + std::wstring(self) + L"\" --client " + wide(name);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  KS_CHECK(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  auto stranger = nextEvent(s.events);
  KS_CHECK(stranger && stranger->kind == 0 && stranger->pid);
  KS_CHECK_EQ(*stranger->pid, uint32_t(pi.dwProcessId));
  KS_CHECK(*stranger->pid != launched);
  auto hello = nextEvent(s.events);
  KS_CHECK(hello && hello->kind == 1 && hello->data == "hello");

  // The app refuses that pid: the server ends that client alone (its second connection), and
  // the client's pipe breaks at once.
  hostlink_IpcServer_drop_client(s.handle, 1);  // a stale number does nothing
  // Connections count from 1 in the order they are served: this process had 1, the child has 2.
  hostlink_IpcServer_drop_client(s.handle, 2);
  DWORD waited = WaitForSingleObject(pi.hProcess, 10000);
  // 99 is none of the child's own exit codes, so a failed query cannot pass for the 0 of a client
  // that was cut off.
  DWORD code = 99;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  KS_CHECK_EQ(waited, DWORD(WAIT_OBJECT_0));
  KS_CHECK_EQ(code, DWORD(0));
  auto cut = nextEvent(s.events);
  KS_CHECK(cut && cut->kind == 2);
  // The server still listens: the launched core connects to the same pipe.
  HANDLE again = connectClient(name);
  KS_CHECK(again != INVALID_HANDLE_VALUE);
  auto back = nextEvent(s.events);
  KS_CHECK(back && back->kind == 0 && back->pid && *back->pid == launched);
  CloseHandle(again);
  auto away = nextEvent(s.events);
  KS_CHECK(away && away->kind == 2);

  closeServer(s);
  auto end = nextEvent(s.events);
  KS_CHECK(end && end->end);
  // A single direct attempt: after the close no instance may be left to open.
  HANDLE after = CreateFileW(wide(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  KS_CHECK(after == INVALID_HANDLE_VALUE);
  hostlink_IpcServer_dec(s.handle);
}

// Starts this program as a lurker on the pipe; `connected` is set once it has connected.
PROCESS_INFORMATION startLurker(const std::string& name, HANDLE& connected) {
  static int n = 0;
  std::wstring event = L"Local\\ks-lurker-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(n++);
  // The event is manual-reset and starts unset, so it stays signalled even if the child sets it
  // before anyone waits. The caller owns this handle as well as the two process handles. If the
  // process could not be started they are null, which the tests check through hProcess.
  connected = CreateEventW(nullptr, TRUE, FALSE, event.c_str());
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring cmd = L"\"" + std::wstring(self) + L"\" --lurk " + wide(name) + L" " + event;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) pi = {};
  return pi;
}

// Whether the process ended within `ms` with exit code 0; the handles are closed.
bool endedCutOff(PROCESS_INFORMATION& pi, DWORD ms) {
  // A child that is still running after the wait is ended by force so that it does not outlive the
  // test; the result is then false whatever its exit code.
  DWORD waited = WaitForSingleObject(pi.hProcess, ms);
  DWORD code = 99;
  GetExitCodeProcess(pi.hProcess, &code);
  if (waited != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 9);
    WaitForSingleObject(pi.hProcess, 5000);
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return waited == WAIT_OBJECT_0 && code == 0;
}

KS_WINTEST(strangers_are_cut_off_as_they_connect_and_clients_that_left_give_up_their_place) {
  init();
  std::string name = uniquePipeName();
  Server s = bindServer(name);
  KS_CHECK(s.handle != nullptr);
  const uint32_t self = uint32_t(GetCurrentProcessId());
  // This process plays the launched core.
  hostlink_IpcServer_admit(s.handle, int64_t(self));
  HANDLE core = connectClient(name);
  KS_CHECK(core != INVALID_HANDLE_VALUE);
  auto ev = nextEvent(s.events);
  KS_CHECK(ev && ev->kind == 0);
  if (!ev->pid) KS_SKIP("GetNamedPipeClientProcessId gave no process id here");

  // Strangers, more than may wait, connect while the core is served: each is cut off at once
  // and never reported.
  std::vector<PROCESS_INFORMATION> strangers;
  std::vector<HANDLE> signals;
  // Counts from 0 to 8, so nine lurkers: one more than the eight that fill the queue further down.
  for (int i = 0; i <= 8; ++i) {
    HANDLE connected = nullptr;
    strangers.push_back(startLurker(name, connected));
    signals.push_back(connected);
  }
  // Exit code 0 means that the lurker's read failed on a broken pipe, so this shows the cut itself
  // and not merely that the process ended.
  for (auto& pi : strangers) KS_CHECK(pi.hProcess && endedCutOff(pi, 20000));
  KS_CHECK(!nextEvent(s.events, 300));
  // The core leaves and comes back: it is served at once, nobody before it.
  CloseHandle(core);
  auto gone = nextEvent(s.events);
  KS_CHECK(gone && gone->kind == 2);
  HANDLE again = connectClient(name);
  KS_CHECK(again != INVALID_HANDLE_VALUE);
  auto back = nextEvent(s.events);
  KS_CHECK(back && back->kind == 0 && back->pid && *back->pid == self);

  // While anyone may connect, a full queue of clients that then go away gives up its places:
  // the next client waits its turn and is served after the one served now.
  hostlink_IpcServer_admit(s.handle, -1);
  std::vector<PROCESS_INFORMATION> leavers;
  for (int i = 0; i < 8; ++i) {
    HANDLE connected = nullptr;
    leavers.push_back(startLurker(name, connected));
    signals.push_back(connected);
    // Waiting for each signal before starting the next means that all eight are connected before
    // the first is ended.
    KS_CHECK(leavers.back().hProcess && WaitForSingleObject(connected, 20000) == WAIT_OBJECT_0);
  }
  // The signal only says that the client's side is open; the pause gives the server time to take
  // the last one in.
  Sleep(200);
  for (auto& pi : leavers) {
    // The lurkers get no chance to close their pipes; the system does it when the process ends,
    // and the server has to notice.
    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, 5000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  HANDLE next = connectClient(name);
  KS_CHECK(next != INVALID_HANDLE_VALUE);
  Sleep(300);
  DWORD avail = 0;
  // Peeking reads nothing but fails on a broken pipe, so it shows that `next` is still waiting and
  // was not turned away.
  KS_CHECK(PeekNamedPipe(next, nullptr, 0, nullptr, &avail, nullptr));
  // The strangers took no number: the core's first connection was 1 and `again` is 2. Dropping it
  // makes room for `next`, although the handle of `again` is still open here.
  hostlink_IpcServer_drop_client(s.handle, 2);
  auto dropped = nextEvent(s.events);
  KS_CHECK(dropped && dropped->kind == 2);
  auto served = nextEvent(s.events);
  KS_CHECK(served && served->kind == 0 && served->pid && *served->pid == self);
  CloseHandle(again);
  CloseHandle(next);
  for (HANDLE h : signals)
    if (h) CloseHandle(h);
  closeServer(s);
  hostlink_IpcServer_dec(s.handle);
}

KS_WINTEST(the_pipe_admits_this_user_and_system_only) {
  init();
  std::string name = uniquePipeName();
  Server s = bindServer(name);
  KS_CHECK(s.handle != nullptr);
  // READ_CONTROL is needed to read the pipe's security through this handle, and connectClient does
  // not ask for it.
  HANDLE client = CreateFileW(wide(name).c_str(), GENERIC_READ | GENERIC_WRITE | READ_CONTROL, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  KS_CHECK(client != INVALID_HANDLE_VALUE);
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  DWORD got =
      GetSecurityInfo(client, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &sd);
  // The event is taken and the server released before the first check or skip, so both ways out
  // leave nothing open. The security descriptor is a copy and outlives the client handle.
  auto connected = nextEvent(s.events);
  CloseHandle(client);
  KS_CHECK(connected && connected->kind == 0);
  closeServer(s);
  hostlink_IpcServer_dec(s.handle);
  if (got != ERROR_SUCCESS) KS_SKIP("the pipe's security cannot be read here (error " + std::to_string(got) + ")");
  // A null list would not mean "nobody": Windows then lets everyone in.
  KS_CHECK(dacl != nullptr);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  KS_CHECK(GetSecurityDescriptorControl(sd, &control, &revision));
  std::vector<std::string> allowed;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    KS_CHECK(GetAce(dacl, i, &ace));
    auto* header = static_cast<ACE_HEADER*>(ace);
    // The cast below holds only for this entry type, so the check has to come first; it also rules
    // out deny entries.
    KS_CHECK_EQ(int(header->AceType), int(ACCESS_ALLOWED_ACE_TYPE));
    auto* allow = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    wchar_t* text = nullptr;
    KS_CHECK(ConvertSidToStringSidW(reinterpret_cast<PSID>(&allow->SidStart), &text));
    std::wstring w(text);
    LocalFree(text);
    allowed.emplace_back(w.begin(), w.end());
  }
  // `dacl` points into this block, so it is not freed by itself and must not be used from here on.
  LocalFree(sd);
  auto user = ks::sys::accountSidOfProcess(GetCurrentProcessId());
  KS_CHECK(user.ok());
  KS_CHECK_EQ(allowed.size(), size_t{2});
  // The two entries may come in either order. S-1-5-18 is the well-known SID of the Local System
  // account.
  KS_CHECK(allowed[0] == "S-1-5-18" || allowed[1] == "S-1-5-18");
  KS_CHECK(allowed[0] == *user || allowed[1] == *user);
  // A protected list takes over no inherited entries, so the two counted above are all there are.
  KS_CHECK((control & SE_DACL_PROTECTED) != 0);
}

KS_WINTEST(script_evaluation_runs_in_the_sandbox) {
  init();
  int64_t port = g_nextPort++;
  // The second text is the JSON given to main() as `c`: 41 goes in and 42 comes back, after a
  // status byte of 0. A script that throws gives status 1 with its message in the text.
  callAsync(fn::evaluateScript, port,
            Args().text("function main(c) { c.n = c.n + 1; return c; }").text("{\"n\":41}"));
  auto ok = take(port);
  KS_CHECK(ok && (*ok)[0] == 0);
  KS_CHECK_EQ(replyText(*ok), std::string("{\"n\":42}"));
  port = g_nextPort++;
  callAsync(fn::evaluateScript, port, Args().text("function main(c) { throw new Error('bad'); }").text("{}"));
  auto bad = take(port);
  KS_CHECK(bad && (*bad)[0] == 1);
  KS_CHECK(replyText(*bad).find("bad") != std::string::npos);
}

// The child: connects, says hello, and waits until the server cuts it off (exit 0) or the
// pipe gives it something instead (exit 1).
int runClient(const std::string& name) {
  // Codes 2 and 3 tell a failed connect or write from the read's outcome, so the parent's check
  // for 0 passes only after a real cut.
  HANDLE h = connectClient(name);
  if (h == INVALID_HANDLE_VALUE) return 2;
  if (!writeRaw(h, head(5) + "hello")) return 3;
  char c;
  DWORD r = 0;
  BOOL ok = ReadFile(h, &c, 1, &r, nullptr);
  // Read before CloseHandle, which may overwrite the thread's last error.
  DWORD err = GetLastError();
  CloseHandle(h);
  return !ok && (err == ERROR_BROKEN_PIPE || err == ERROR_PIPE_NOT_CONNECTED) ? 0 : 1;
}

// The lurker: connects, says so through the named event, and waits until the server cuts it
// off (exit 0) or the pipe gives it something instead (exit 1).
int runLurker(const std::string& name, const std::string& event) {
  HANDLE h = connectClient(name);
  if (h == INVALID_HANDLE_VALUE) return 2;
  // The parent created the event under this name. If it cannot be opened the lurker still waits on
  // the pipe, and a parent waiting for the signal runs into its timeout.
  HANDLE connected = OpenEventW(EVENT_MODIFY_STATE, FALSE, wide(event).c_str());
  if (connected) {
    SetEvent(connected);
    CloseHandle(connected);
  }
  char c;
  DWORD r = 0;
  BOOL ok = ReadFile(h, &c, 1, &r, nullptr);
  DWORD err = GetLastError();
  CloseHandle(h);
  return !ok && (err == ERROR_BROKEN_PIPE || err == ERROR_PIPE_NOT_CONNECTED) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The child modes must be handled before the tests: a child that fell through would run them all
  // and start children of its own.
  if (argc == 3 && std::string(argv[1]) == "--client") return runClient(argv[2]);
  if (argc == 4 && std::string(argv[1]) == "--lurk") return runLurker(argv[2], argv[3]);
  // Without buffering, lines already printed are not lost if a test ends the process abruptly.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  return ks::wintest::runAll();
}
