// The throw entry comes first, before anything that throws: a throw expression makes the compiler
// declare the entry itself, and a later definition could no longer keep it to this module.
#if defined(__linux__)
#include <dlfcn.h>
#endif

namespace ks {
void noteThrow(void* object) noexcept;
}

#if defined(__GLIBC__)
// Every throw of the module this is linked into passes here first (hidden: the module's own
// throws bind to it, nothing outside sees it); the runtime's own throw does the rest.
extern "C" [[noreturn]] __attribute__((visibility("hidden"))) void __cxa_throw(void* object, void* type, void (*destroy)(void*)) {
  ks::noteThrow(object);
  using Throw = void (*)(void*, void*, void (*)(void*));
  static const Throw next = reinterpret_cast<Throw>(::dlsym(RTLD_DEFAULT, "__cxa_throw"));
  next(object, type, destroy);
  __builtin_unreachable();
}
#endif

#include "verdane/manager/throw_stacks.h"

#include <QStringList>
#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

#if defined(__GLIBC__)
#include <execinfo.h>
#include <cstdlib>
#endif

#if defined(__GLIBC__)
// The runtime's entries, declared as the compiler declares them itself (<cxxabi.h> gives the throw
// another type).
extern "C" char* __cxa_demangle(const char* mangled, char* out, size_t* length, int* status);
#endif

namespace ks {
namespace {

struct Thrown {
  const void* object;
  std::vector<void*> frames;
};

// The last few throws, newest last: a failure is looked up while it is being handled, long before
// this many others are thrown.
constexpr size_t kKept = 32;
constexpr int kDepth = 48;
std::atomic<bool> recording{false};
std::mutex guard;
std::deque<Thrown>& thrown() {
  static std::deque<Thrown> all;
  return all;
}

#if defined(__GLIBC__)
// "module(symbol+offset) [address]" with the symbol readable.
QString frameText(const char* raw) {
  QString line = QString::fromLocal8Bit(raw);
  const int open = line.indexOf('('), plus = line.indexOf('+', open), close = line.indexOf(')', open);
  if (open < 0 || plus <= open + 1 || close < plus) return line;
  const QByteArray mangled = line.mid(open + 1, plus - open - 1).toLocal8Bit();
  int status = 0;
  char* name = ::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status);
  if (status != 0 || !name) return line;
  line = line.left(open + 1) + QString::fromLocal8Bit(name) + line.mid(plus);
  std::free(name);
  return line;
}

void note(void* object) noexcept {
  // A throw while noting one (memory running out) is not noted, and never replaces the failure.
  thread_local bool noting = false;
  if (!recording.load(std::memory_order_relaxed) || noting) return;
  noting = true;
  try {
    Thrown t{object, std::vector<void*>(kDepth)};
    const int n = ::backtrace(t.frames.data(), kDepth);
    // The first frame is the throw hook itself.
    t.frames.resize(size_t(n > 0 ? n : 0));
    if (!t.frames.empty()) t.frames.erase(t.frames.begin());
    std::lock_guard<std::mutex> lock(guard);
    thrown().push_back(std::move(t));
    while (thrown().size() > kKept) thrown().pop_front();
  } catch (...) {
  }
  noting = false;
}
#endif

}  // namespace

void noteThrow(void* object) noexcept {
#if defined(__GLIBC__)
  note(object);
#else
  (void)object;
#endif
}

void recordThrowStacks(bool on) {
  recording.store(on);
  if (!on) {
    std::lock_guard<std::mutex> lock(guard);
    thrown().clear();
  }
}

QString throwStackOf(const std::exception& e) {
#if defined(__GLIBC__)
  // The most derived object is the thrown one.
  const void* object = dynamic_cast<const void*>(&e);
  std::vector<void*> frames;
  {
    std::lock_guard<std::mutex> lock(guard);
    for (auto it = thrown().rbegin(); it != thrown().rend(); ++it)
      if (it->object == object) {
        frames = it->frames;
        break;
      }
  }
  if (frames.empty()) return {};
  char** symbols = ::backtrace_symbols(frames.data(), int(frames.size()));
  if (!symbols) return {};
  QStringList lines;
  for (size_t i = 0; i < frames.size(); ++i) lines << QStringLiteral("#%1 ").arg(i) + frameText(symbols[i]);
  std::free(symbols);
  return lines.join('\n');
#else
  (void)e;
  return {};
#endif
}

}  // namespace ks

