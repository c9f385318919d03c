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

#include "platform/base/throw_stacks.h"
#include "platform/base/stack_trace.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

#if defined(__GLIBC__)
#include <execinfo.h>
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
  return stackTraceText(frames);
#else
  (void)e;
  return {};
#endif
}

__attribute__((noinline)) QString failureStackTrace(std::exception_ptr e) {
  QString thrown;
  if (e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& failure) {
      thrown = throwStackOf(failure);
    } catch (...) {
    }
  }
  return thrown.isEmpty() ? stackTraceText(captureStack(1)) : thrown;
}

}  // namespace ks

