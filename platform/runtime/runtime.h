#pragma once
// The small async runtime of the UI thread (namespace rt).
//
// Model: one UI thread runs one event loop. A *turn* is the dispatch of one event
// (posted call, timer) with all the synchronous work it causes. After every turn, before
// the next event, the runtime reaches a *checkpoint* and drains the microtask queue.
//
// Everything here belongs to the thread that installed the scheduler (the UI thread);
// a call from another thread throws ks::StateError("... called from another thread").
//
// Scheduling goes through a backend:
//   - production: rt::CheckpointApplication<QGuiApplication> (or QCoreApplication) as the
//     application object; it drains microtasks when the outermost event dispatch returns
//     and before the loop blocks. Qt timers are precise. Nested event loops on the UI
//     thread postpone checkpoints and are not used by the product.
//   - tests: rt::TestLoop, a virtual clock: advance(ms) fires due timers in deadline order
//     (ties in creation order) with a checkpoint after each; runUntilIdle() runs posted
//     turns until none is left. No Qt event loop is needed.
//
// All app timing goes through rt::Timer / rt::sleep (not QTimer) so tests run on virtual
// time. Coroutines are QCoro::Task<T>; a task nobody awaits is started with rt::spawn so
// that an escaping exception reaches the uncaught-error sink instead of being lost.
//
// g++ 12: keep temporaries with destructors (lambdas, std::function, QString built in
// place) out of co_await expressions; bind them to locals first, e.g.
//   auto t = chain.run<int>(std::move(fn)); int v = co_await std::move(t);
// (the compiler may destroy such temporaries twice). co_await f(args) whose only
// temporary is the returned task is fine.
#include "platform/base/errors.h"
#include "platform/base/value.h"
#include <QCoreApplication>
#include <QString>
#include <QtGlobal>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>
#include <qcoro/qcorotask.h>

namespace rt {

using Millis = qint64;

// ---------------------------------------------------------------------------------------
// Thread ownership and uncaught errors

// Throws ks::StateError("<what> called from another thread") off the UI thread.
void checkThread(const char* what = "rt");
// True on the thread that owns the runtime (the first thread that used it).
bool onUiThread();

// One sink per process for failures nobody can catch: throwing microtasks, listeners,
// dispose callbacks, spawned tasks. The default logs a warning through ks::commonPrint().
using ErrorSink = std::function<void(const QString& label, std::exception_ptr error)>;
void setUncaughtErrorSink(ErrorSink sink);  // {} restores the default
void reportUncaught(const QString& label, std::exception_ptr error);
// Text of a stored exception ("unknown error" for non-standard ones).
QString errorText(const std::exception_ptr& error);

// ---------------------------------------------------------------------------------------
// Scheduler backend

class Backend {
 public:
  virtual ~Backend() = default;
  virtual Millis now() const = 0;
  // Runs fn in a later turn, after events already queued.
  virtual void post(std::function<void()> fn) = 0;
  // One-shot timer; returns an id for cancelTimer.
  virtual quint64 startTimer(Millis delay, std::function<void()> fn) = 0;
  virtual void cancelTimer(quint64 id) = 0;
  // Asks for a checkpoint soon when the backend has no hook of its own.
  virtual void wakeForMicrotasks() {}
  // Like post, callable from any thread (background workers hand results back with it).
  virtual void postFromAnyThread(std::function<void()> fn) = 0;
};

// The active backend; a Qt backend is created on first use when none is installed.
Backend& backend();
// Installs a backend (nullptr restores the Qt one); returns the previous one.
Backend* installBackend(Backend* b);

// ---------------------------------------------------------------------------------------
// Microtasks, turns and the clock

// Appends to the FIFO queue drained at the next checkpoint. Never runs inside this call.
void microtask(std::function<void()> fn);
// Runs every queued microtask, also those queued while draining. A throwing one goes to
// the sink and the drain goes on. Reentrant calls return at once.
void drainMicrotasks();
bool hasMicrotasks();
// Runs fn in a later turn (after the current checkpoint and queued events).
void post(std::function<void()> fn);

struct Clock {
  static Millis now();  // monotonic milliseconds
};

// Drains microtasks at the end of each outermost event dispatch. Use it as the
// application class: rt::CheckpointApplication<QGuiApplication> app(argc, argv);
void markCheckpointHookInstalled();
template <class Base>
class CheckpointApplication : public Base {
 public:
  CheckpointApplication(int& argc, char** argv) : Base(argc, argv) { markCheckpointHookInstalled(); }
  bool notify(QObject* receiver, QEvent* event) override {
    ++depth_;
    bool result = false;
    try {
      result = Base::notify(receiver, event);
    } catch (...) {
      --depth_;
      throw;
    }
    if (--depth_ == 0) drainMicrotasks();
    return result;
  }

 private:
  int depth_ = 0;
};

// ---------------------------------------------------------------------------------------
// Timers

// A one-shot or periodic timer. Dropping the handle or calling cancel() stops it. A
// periodic timer keeps its period (each deadline is the previous one plus the period).
class Timer {
 public:
  Timer() = default;
  static Timer once(Millis delay, std::function<void()> fn);
  static Timer periodic(Millis period, std::function<void()> fn);
  Timer(Timer&&) noexcept = default;
  Timer& operator=(Timer&& other) noexcept;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer();
  void cancel();
  bool isActive() const;

  struct State;

 private:
  std::shared_ptr<State> s_;
};

// ---------------------------------------------------------------------------------------
// Awaitables

struct NextTurnAwaiter {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) { post([h] { h.resume(); }); }
  void await_resume() const noexcept {}
};
struct CheckpointAwaiter {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) { microtask([h] { h.resume(); }); }
  void await_resume() const noexcept {}
};
struct SleepAwaiter {
  Millis delay;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h);
  void await_resume() const noexcept {}
};
// co_await rt::nextTurn(): resume in a later turn (a zero-delay yield).
inline NextTurnAwaiter nextTurn() { return {}; }
// co_await rt::checkpoint(): resume at the next checkpoint.
inline CheckpointAwaiter checkpoint() { return {}; }
// co_await rt::sleep(ms): resume after ms on the runtime clock.
inline SleepAwaiter sleep(Millis ms) { return {ms}; }

// ---------------------------------------------------------------------------------------
// Frame hooks (installed by the UI toolkit)

struct FrameHooks {
  std::function<bool()> framesEnabled;                       // frames are being produced
  std::function<void(std::function<void()>)> addPostFrameCallback;
  std::function<void()> scheduleFrame;
};
void setFrameHooks(FrameHooks hooks);
// After the next frame when frames are on; otherwise in the next turn.
void runAfterFrame(std::function<void()> fn);

// ---------------------------------------------------------------------------------------
// Futures

template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

namespace detail {
template <class T>
struct FutureState {
  bool done = false;
  std::optional<Stored<T>> value;
  std::exception_ptr error;
  std::vector<std::function<void()>> callbacks;  // run as microtasks on settle
};
}  // namespace detail

template <class T>
class Completer;

// A copyable result any number of coroutines may await. Awaiting a settled future
// continues at once; awaiters of a pending one resume as microtasks, in await order.
template <class T>
class Future {
 public:
  Future() : s_(std::make_shared<detail::FutureState<T>>()) {}
  bool isDone() const { return s_->done; }
  bool hasError() const { return s_->done && s_->error; }
  bool sameAs(const Future& o) const { return s_ == o.s_; }
  // Called on settle (as a microtask; at once as a microtask when already settled).
  void onSettled(std::function<void()> fn) const {
    checkThread("rt::Future");
    if (s_->done) microtask(std::move(fn));
    else s_->callbacks.push_back(std::move(fn));
  }
  // The value; rethrows the stored error. Only when settled.
  Stored<T> get() const {
    if (!s_->done) throw ks::StateError(QStringLiteral("future read before it settled"));
    if (s_->error) std::rethrow_exception(s_->error);
    return *s_->value;
  }
  std::exception_ptr error() const { return s_->error; }

  struct Awaiter {
    std::shared_ptr<detail::FutureState<T>> s;
    bool await_ready() const noexcept { return s->done; }
    void await_suspend(std::coroutine_handle<> h) {
      checkThread("rt::Future");
      s->callbacks.push_back([h] { h.resume(); });
    }
    T await_resume() const {
      if (s->error) std::rethrow_exception(s->error);
      if constexpr (!std::is_void_v<T>) return *s->value;
    }
  };
  Awaiter operator co_await() const { return Awaiter{s_}; }

 private:
  friend class Completer<T>;
  std::shared_ptr<detail::FutureState<T>> s_;
};

template <class T>
class Completer {
 public:
  Future<T> future() const { return f_; }
  bool isCompleted() const { return f_.s_->done; }
  template <class U = T>
  void complete(U&& v) requires(!std::is_void_v<T>) { settle(Stored<T>(std::forward<U>(v)), nullptr); }
  void complete() requires std::is_void_v<T> { settle(std::monostate{}, nullptr); }
  void completeError(std::exception_ptr e) { settle(std::nullopt, std::move(e)); }

 private:
  void settle(std::optional<Stored<T>> v, std::exception_ptr e) {
    checkThread("rt::Completer");
    auto& s = *f_.s_;
    if (s.done) throw ks::StateError(QStringLiteral("future completed twice"));
    s.done = true;
    s.value = std::move(v);
    s.error = std::move(e);
    auto callbacks = std::move(s.callbacks);
    s.callbacks.clear();
    for (auto& cb : callbacks) microtask(std::move(cb));
  }
  Future<T> f_;
};

// Starts a task nobody awaits; an escaping exception goes to the sink with the label.
namespace detail {
template <class T>
QCoro::Task<> spawnBody(QCoro::Task<T> task, QString label) {
  try {
    co_await std::move(task);
  } catch (...) {
    reportUncaught(label, std::current_exception());
  }
}
template <class T>
QCoro::Task<> futureBody(QCoro::Task<T> task, Completer<T> c) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      c.complete();
    } else {
      c.complete(co_await std::move(task));
    }
  } catch (...) {
    c.completeError(std::current_exception());
  }
}
template <class T>
QCoro::Task<T> taskBody(Future<T> f) {
  co_return co_await f;
}
}  // namespace detail

template <class T>
void spawn(QCoro::Task<T> task, QString label = QStringLiteral("task")) {
  detail::spawnBody<T>(std::move(task), std::move(label));
}
// Adapters between QCoro tasks and shared futures.
template <class T>
Future<T> toFuture(QCoro::Task<T> task) {
  Completer<T> c;
  auto f = c.future();
  detail::futureBody<T>(std::move(task), c);
  return f;
}
template <class T>
QCoro::Task<T> toTask(Future<T> f) {
  return detail::taskBody<T>(std::move(f));
}

// ---------------------------------------------------------------------------------------
// Background workers: fn(input) runs on Qt's global thread pool over its own copy of the
// input and shares nothing; the awaiting coroutine resumes on the UI thread, in a later
// turn, with the result or the exception. fn must be a pure function.

namespace detail {
void startWorker(std::function<void()> job);  // counts the job as outstanding
void workerDone(Backend* target, std::function<void()> deliver);
template <class R>
struct WorkerState {
  std::optional<Stored<R>> result;
  std::exception_ptr error;
};
template <class R, class Fn, class In>
struct WorkerAwaiter {
  Fn fn;
  In input;
  std::shared_ptr<WorkerState<R>> s = std::make_shared<WorkerState<R>>();
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    checkThread("rt::inWorker");
    Backend* target = &backend();  // results go back to the UI thread's backend
    startWorker([fn = fn, input = input, s = s, h, target]() mutable {
      try {
        if constexpr (std::is_void_v<R>) {
          fn(std::move(input));
          s->result.emplace();
        } else {
          s->result.emplace(fn(std::move(input)));
        }
      } catch (...) {
        s->error = std::current_exception();
      }
      workerDone(target, [h] { h.resume(); });
    });
  }
  R await_resume() {
    if (s->error) std::rethrow_exception(s->error);
    if constexpr (!std::is_void_v<R>) return std::move(*s->result);
  }
};
}  // namespace detail

template <class Fn, class In>
QCoro::Task<std::invoke_result_t<Fn, In>> inWorker(Fn fn, In input) {
  using R = std::invoke_result_t<Fn, In>;
  detail::WorkerAwaiter<R, Fn, In> awaiter{std::move(fn), std::move(input)};  // a local: see the g++ 12 note
  if constexpr (std::is_void_v<R>) {
    co_await awaiter;
  } else {
    co_return co_await awaiter;
  }
}

// ---------------------------------------------------------------------------------------
// Streams: data, error and done events, delivered in order as microtasks (never inside
// add()). A single-subscriber stream buffers events until it is listened to; a broadcast
// event with no subscriber is lost. Dropping the subscription cancels it.

class StreamSubscription {
 public:
  StreamSubscription() = default;
  explicit StreamSubscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  StreamSubscription(StreamSubscription&& o) noexcept : cancel_(std::move(o.cancel_)) { o.cancel_ = nullptr; }
  StreamSubscription& operator=(StreamSubscription&& o) noexcept {
    if (this != &o) {
      cancel();
      cancel_ = std::move(o.cancel_);
      o.cancel_ = nullptr;
    }
    return *this;
  }
  ~StreamSubscription() { cancel(); }
  void cancel() {
    if (auto c = std::move(cancel_)) {
      cancel_ = nullptr;
      c();
    }
  }
  bool isActive() const { return bool(cancel_); }

 private:
  std::function<void()> cancel_;
};

namespace detail {
template <class T>
struct StreamState {
  struct Sub {
    std::function<void(const T&)> onData;
    std::function<void(std::exception_ptr)> onError;
    std::function<void()> onDone;
    bool active = true;
  };
  using Event = std::variant<T, std::exception_ptr, std::monostate>;  // data, error, done
  bool broadcast = false;
  bool closed = false;
  bool listened = false;
  std::vector<std::shared_ptr<Sub>> subs;
  std::deque<Event> buffer;  // single-subscriber, before listen
  std::function<void()> onCancel;

  void deliver(const std::shared_ptr<Sub>& sub, Event ev) {
    microtask([sub, ev = std::move(ev)] {
      if (!sub->active) return;
      if (ev.index() == 0) {
        if (sub->onData) sub->onData(std::get<0>(ev));
      } else if (ev.index() == 1) {
        if (sub->onError) sub->onError(std::get<1>(ev));
        else reportUncaught(QStringLiteral("stream"), std::get<1>(ev));
      } else {
        sub->active = false;
        if (sub->onDone) sub->onDone();
      }
    });
  }
  void push(Event ev) {
    checkThread("rt::StreamController");
    if (closed) throw ks::StateError(QStringLiteral("stream event after close"));
    if (ev.index() == 2) closed = true;
    if (!broadcast && !listened) {
      buffer.push_back(std::move(ev));
      return;
    }
    for (auto& s : subs)
      if (s->active) deliver(s, ev);
  }
};
}  // namespace detail

template <class T>
class Stream {
 public:
  Stream() = default;
  explicit Stream(std::shared_ptr<detail::StreamState<T>> s) : s_(std::move(s)) {}
  bool isValid() const { return bool(s_); }
  bool isBroadcast() const { return s_ && s_->broadcast; }
  StreamSubscription listen(std::function<void(const T&)> onData,
                            std::function<void(std::exception_ptr)> onError = {},
                            std::function<void()> onDone = {}) const {
    checkThread("rt::Stream::listen");
    if (!s_) throw ks::StateError(QStringLiteral("listen on an empty stream"));
    if (!s_->broadcast && s_->listened) throw ks::StateError(QStringLiteral("stream has already been listened to"));
    auto sub = std::make_shared<typename detail::StreamState<T>::Sub>();
    sub->onData = std::move(onData);
    sub->onError = std::move(onError);
    sub->onDone = std::move(onDone);
    s_->subs.push_back(sub);
    if (!s_->broadcast) {
      s_->listened = true;
      while (!s_->buffer.empty()) {
        s_->deliver(sub, std::move(s_->buffer.front()));
        s_->buffer.pop_front();
      }
    }
    std::weak_ptr<detail::StreamState<T>> weak = s_;
    return StreamSubscription([weak, sub] {
      sub->active = false;
      if (auto s = weak.lock()) {
        std::erase(s->subs, sub);
        if (s->subs.empty() && s->onCancel) s->onCancel();
      }
    });
  }

 private:
  std::shared_ptr<detail::StreamState<T>> s_;
};

template <class T>
class StreamController {
 public:
  explicit StreamController(bool broadcast = false) : s_(std::make_shared<detail::StreamState<T>>()) {
    s_->broadcast = broadcast;
  }
  Stream<T> stream() const { return Stream<T>(s_); }
  void add(T v) { s_->push(typename detail::StreamState<T>::Event(std::in_place_index<0>, std::move(v))); }
  void addError(std::exception_ptr e) { s_->push(typename detail::StreamState<T>::Event(std::in_place_index<1>, std::move(e))); }
  void close() {
    if (!s_->closed) s_->push(typename detail::StreamState<T>::Event(std::in_place_index<2>));
  }
  bool isClosed() const { return s_->closed; }
  bool hasListener() const { return !s_->subs.empty(); }
  // Called when the last subscriber cancels.
  void setOnCancel(std::function<void()> fn) { s_->onCancel = std::move(fn); }

 private:
  std::shared_ptr<detail::StreamState<T>> s_;
};

// ---------------------------------------------------------------------------------------
// Serial chains: one tail; each step starts when the previous one finished either way.
// A failed step is logged through ks::commonPrint() (warning) and reaches only its own
// caller; the chain goes on. The chain's state is shared, so a running step outlives the
// SerialChain object safely.

class SerialChain {
 public:
  // How a step handed to an idle chain starts: inside run() itself, or at the next checkpoint,
  // after the caller's synchronous code (a chain whose steps must never start inside run()).
  enum class Start { atOnce, later };
  explicit SerialChain(QString label = QStringLiteral("serial chain"), Start start = Start::atOnce);
  // step is a factory so that the task starts only when its turn comes.
  template <class T>
  QCoro::Task<T> run(std::function<QCoro::Task<T>()> step) {
    return runOn<T>(s_, std::move(step));
  }
  int pending() const { return s_->pending; }
  // Resolves once no step is queued or running, also steps added meanwhile.
  QCoro::Task<> waitForIdle();

  struct State {
    QString label;
    Future<void> tail;
    int pending = 0;
    Start start = Start::atOnce;
  };

 private:
  static void logFailure(const QString& label, std::exception_ptr e);
  template <class T>
  static QCoro::Task<T> runOn(std::shared_ptr<State> s, std::function<QCoro::Task<T>()> step) {
    Completer<void> done;
    Future<void> previous = s->tail;
    s->tail = done.future();
    ++s->pending;
    if (s->start == Start::later && previous.isDone()) co_await checkpoint();
    co_await previous;  // the tail never fails
    std::exception_ptr failure;
    std::optional<Stored<T>> result;
    try {
      if constexpr (std::is_void_v<T>) {
        co_await step();
        result.emplace();
      } else {
        result.emplace(co_await step());
      }
    } catch (...) {
      failure = std::current_exception();
    }
    --s->pending;
    done.complete();
    if (failure) {
      logFailure(s->label, failure);
      std::rethrow_exception(failure);
    }
    if constexpr (!std::is_void_v<T>) co_return std::move(*result);
  }
  std::shared_ptr<State> s_;
};

// ---------------------------------------------------------------------------------------
// Single-flight: while a run is pending every caller gets the same future; the slot
// clears when it settles either way (also before its awaiters resume), so the next call
// starts a new run. Mode once keeps the first run's result for good.

enum class FlightMode { shared, once };

template <class T>
class SingleFlight {
 public:
  explicit SingleFlight(FlightMode mode = FlightMode::shared) : s_(std::make_shared<State>()) { s_->mode = mode; }
  Future<T> run(std::function<QCoro::Task<T>()> factory) {
    checkThread("rt::SingleFlight");
    if (s_->slot) return *s_->slot;
    Completer<T> c;
    s_->slot = c.future();
    body(s_, std::move(factory), c);
    return c.future();
  }
  bool isRunning() const { return s_->slot && !s_->slot->isDone(); }
  void reset() { s_->slot.reset(); }

 private:
  struct State {
    FlightMode mode = FlightMode::shared;
    std::optional<Future<T>> slot;
  };
  static QCoro::Task<> body(std::shared_ptr<State> s, std::function<QCoro::Task<T>()> factory, Completer<T> c) {
    std::exception_ptr failure;
    std::optional<Stored<T>> result;
    try {
      if constexpr (std::is_void_v<T>) {
        co_await factory();
        result.emplace();
      } else {
        result.emplace(co_await factory());
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (s->mode == FlightMode::shared && s->slot && s->slot->sameAs(c.future())) s->slot.reset();
    if (failure) c.completeError(failure);
    else if constexpr (std::is_void_v<T>) c.complete();
    else c.complete(std::move(*result));
  }
  std::shared_ptr<State> s_;
};

// The same per key (keys compared by value, see any_key.h): each key has its own slot.
template <class K, class T>
class SingleFlightMap {
 public:
  Future<T> run(const K& key, std::function<QCoro::Task<T>()> factory) {
    checkThread("rt::SingleFlightMap");
    auto it = s_->running.find(key);
    if (it != s_->running.end()) return it->second;
    Completer<T> c;
    s_->running.emplace(key, c.future());
    body(s_, key, std::move(factory), c);
    return c.future();
  }
  bool isRunning(const K& key) const { return s_->running.count(key) > 0; }

 private:
  struct Eq {
    bool operator()(const K& a, const K& b) const { return ks::valueEquals(a, b); }
  };
  struct State {
    std::unordered_map<K, Future<T>, ks::Hasher<K>, Eq> running;
  };
  static QCoro::Task<> body(std::shared_ptr<State> s, K key, std::function<QCoro::Task<T>()> factory, Completer<T> c) {
    std::exception_ptr failure;
    std::optional<Stored<T>> result;
    try {
      if constexpr (std::is_void_v<T>) {
        co_await factory();
        result.emplace();
      } else {
        result.emplace(co_await factory());
      }
    } catch (...) {
      failure = std::current_exception();
    }
    auto it = s->running.find(key);
    if (it != s->running.end() && it->second.sameAs(c.future())) s->running.erase(it);
    if (failure) c.completeError(failure);
    else if constexpr (std::is_void_v<T>) c.complete();
    else c.complete(std::move(*result));
  }
  std::shared_ptr<State> s_ = std::make_shared<State>();
};

// ---------------------------------------------------------------------------------------
// Latest-wins tokens.

class Generation {
 public:
  using Token = quint64;
  Token next() { return ++current_; }
  bool isCurrent(Token t) const { return t == current_; }
  void advance() { ++current_; }
  Token current() const { return current_; }

 private:
  Token current_ = 0;
};

// ---------------------------------------------------------------------------------------
// Virtual time for tests. Installs itself as the backend on construction (on the current
// thread, which becomes the UI thread) and restores the previous one on destruction.

class TestLoop : public Backend {
 public:
  TestLoop();
  ~TestLoop() override;
  Millis now() const override { return now_; }
  void post(std::function<void()> fn) override;
  quint64 startTimer(Millis delay, std::function<void()> fn) override;
  void cancelTimer(quint64 id) override;
  void postFromAnyThread(std::function<void()> fn) override;

  // Blocks until every background worker started so far has handed its result back
  // (the results then wait as posted turns).
  void waitForWorkers();
  // A checkpoint: drains the microtasks queued by the test's synchronous code.
  void checkpoint();
  // Runs posted turns (each followed by a checkpoint) until none is left; returns how many.
  int runUntilIdle();
  // Moves the clock forward, running posted turns and due timers in order.
  void advance(Millis ms);
  int pendingTimers() const;
  int pendingPosts() const { return int(posted_.size()); }

 private:
  struct Due {
    Millis deadline;
    quint64 seq;
    std::function<void()> fn;
  };
  Backend* previous_ = nullptr;
  Millis now_ = 0;
  quint64 seq_ = 0;
  std::deque<std::function<void()>> posted_;
  std::vector<Due> timers_;
  void takeInbox();
};

}  // namespace rt
