/*
 * Runs callbacks, microtasks and timers for one owning thread on top of a replaceable backend:
 * Qt's event loop by default, or a TestLoop whose clock moves when a test advances it. The first
 * checked call claims the thread, and checked calls from another one then throw. Microtasks wait
 * in one process-wide queue that is drained between turns, and their failures go to the error sink
 * or the log. Worker results come back through the backend's postFromAnyThread, the entry meant
 * for other threads.
 */
#include "platform/runtime/runtime.h"
#include "platform/base/logger.h"
#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <QAbstractEventDispatcher>
#include <QThreadPool>
#include <condition_variable>
#include <mutex>
#include <algorithm>
#include <atomic>
#include <thread>
#include <unordered_map>

namespace rt {

namespace {

// Nothing here is locked, so apart from the owner check it belongs to the owning thread.
struct Runtime {
  std::thread::id owner{};
  bool ownerSet = false;
  std::deque<std::function<void()>> microtasks;
  bool draining = false;
  bool hookInstalled = false;
  ErrorSink sink;
  // Not owned; null stands for the Qt backend.
  Backend* backend = nullptr;
  FrameHooks frames;
};

Runtime& rtState() {
  static Runtime r;
  return r;
}

void claimThread() {
  auto& r = rtState();
  if (!r.ownerSet) {
    r.owner = std::this_thread::get_id();
    r.ownerSet = true;
  }
}

// Qt backend: posted calls and precise timers on a context object of the UI thread.
class QtBackend : public Backend {
 public:
  // now() therefore counts milliseconds from the creation of the backend and is no wall-clock
  // time.
  QtBackend() { clock_.start(); }
  Millis now() const override { return clock_.elapsed(); }
  void post(std::function<void()> fn) override {
    // Queued, so fn runs in a later turn of the event loop even when posted from the UI thread
    // itself.
    QMetaObject::invokeMethod(&context_, [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
  }
  quint64 startTimer(Millis delay, std::function<void()> fn) override {
    // Ids start at 1, so the 0 of a timer state that was not armed matches no entry.
    quint64 id = ++seq_;
    auto* t = new QTimer(&context_);
    t->setSingleShot(true);
    t->setTimerType(Qt::PreciseTimer);
    QObject::connect(t, &QTimer::timeout, &context_, [this, id, fn = std::move(fn)] {
      auto it = timers_.find(id);
      if (it == timers_.end()) return;
      // The QTimer is still emitting the signal handled here, hence deleteLater. The entry goes
      // before fn runs, so cancelling this id from inside fn finds nothing and does nothing.
      it->second->deleteLater();
      timers_.erase(it);
      fn();
    });
    timers_[id] = t;
    // QTimer takes an int: a negative delay becomes 0, and one above 2,147,483,647 ms is cut to
    // that.
    t->start(int(std::clamp<Millis>(delay, 0, std::numeric_limits<int>::max())));
    return id;
  }
  void cancelTimer(quint64 id) override {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second->stop();
    it->second->deleteLater();
    timers_.erase(it);
  }
  void postFromAnyThread(std::function<void()> fn) override {
    QMetaObject::invokeMethod(&context_, [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
  }
  void wakeForMicrotasks() override {
    // Without the application hook a posted drain is the closest approximation.
    if (rtState().hookInstalled || wakePosted_) return;
    // Merges wake-ups into one posted drain. The flag is cleared before that drain starts, so
    // microtasks queued afterwards can post the next one.
    wakePosted_ = true;
    post([this] {
      wakePosted_ = false;
      drainMicrotasks();
    });
  }

 private:
  QElapsedTimer clock_;
  mutable QObject context_;
  quint64 seq_ = 0;
  bool wakePosted_ = false;
  std::unordered_map<quint64, QTimer*> timers_;
};

QtBackend& qtBackend() {
  // context_ belongs to the thread that makes the first call, and posted work runs there, so that
  // call must come from the UI thread.
  static QtBackend* b = new QtBackend();  // lives for the process
  return *b;
}

}  // namespace

// Until a thread is claimed this is true for every caller; unlike checkThread, asking does not
// claim.
bool onUiThread() {
  auto& r = rtState();
  return !r.ownerSet || r.owner == std::this_thread::get_id();
}

void checkThread(const char* what) {
  claimThread();
  if (rtState().owner != std::this_thread::get_id())
    throw ks::StateError(QString::fromLatin1(what) + QStringLiteral(" called from another thread"));
}

// An exception_ptr cannot be read directly; rethrowing makes its failure the current one, which
// the catch turns into text.
QString errorText(const std::exception_ptr& error) {
  if (!error) return QStringLiteral("no error");
  try {
    std::rethrow_exception(error);
  } catch (...) {
    return ks::currentExceptionText();
  }
}

void setUncaughtErrorSink(ErrorSink sink) { rtState().sink = std::move(sink); }

// A sink replaces the log line. Setting an empty sink brings the logging back.
void reportUncaught(const QString& label, std::exception_ptr error) {
  auto& r = rtState();
  if (r.sink) {
    try {
      r.sink(label, error);
    } catch (...) {
      // the sink is the last resort; an error inside it has nowhere left to go
    }
    return;
  }
  ks::commonPrint().log(QStringLiteral("Uncaught error in %1: %2").arg(label, errorText(error)), ks::LogLevel::warning);
}

Backend& backend() {
  auto& r = rtState();
  if (r.backend) return *r.backend;
  return qtBackend();
}

// The caller keeps ownership of both backends and should put the returned one back when done, null
// included; nested installs must be undone in reverse order.
Backend* installBackend(Backend* b) {
  auto& r = rtState();
  Backend* previous = r.backend;
  r.backend = b;
  return previous;
}

void microtask(std::function<void()> fn) {
  checkThread("rt::microtask");
  auto& r = rtState();
  bool wasEmpty = r.microtasks.empty();
  r.microtasks.push_back(std::move(fn));
  // One wake is enough for a whole batch: a drain runs until the queue is empty, so later tasks,
  // and those queued by a running task, are picked up by the same drain.
  if (wasEmpty && !r.draining) backend().wakeForMicrotasks();
}

void drainMicrotasks() {
  auto& r = rtState();
  // A nested call returns at once and leaves the queue to the outer loop, so microtasks run in
  // order and not inside one another.
  if (r.draining) return;
  r.draining = true;
  while (!r.microtasks.empty()) {
    // Taken off the queue before it runs, so a task that throws is reported once and the rest
    // still get their turn.
    auto fn = std::move(r.microtasks.front());
    r.microtasks.pop_front();
    try {
      fn();
    } catch (...) {
      reportUncaught(QStringLiteral("microtask"), std::current_exception());
    }
  }
  r.draining = false;
}

bool hasMicrotasks() { return !rtState().microtasks.empty(); }

void post(std::function<void()> fn) {
  checkThread("rt::post");
  backend().post(std::move(fn));
}

Millis Clock::now() { return backend().now(); }

// instance() is the dispatcher of the calling thread and exists once the application object does,
// so call this on the UI thread after creating that object.
void markCheckpointHookInstalled() {
  claimThread();
  // notify() drains after every event; aboutToBlock drains what was queued outside any
  // event (code before exec). Without a dispatcher the posted fallback stays in use.
  if (auto* d = QAbstractEventDispatcher::instance()) {
    QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, [] { drainMicrotasks(); });
    rtState().hookInstalled = true;
  }
}

// --- Timer ------------------------------------------------------------------------------

struct Timer::State {
  std::function<void()> fn;
  Millis period = 0;
  // The time on Clock at which the next tick is due, kept apart from when it really runs so that
  // periodic timers do not drift.
  Millis deadline = 0;
  quint64 id = 0;
  bool active = false;
};

namespace {
void arm(const std::shared_ptr<Timer::State>& s, Millis delay) {
  // A weak reference, so a pending backend timer does not keep the state alive once its handle is
  // gone.
  std::weak_ptr<Timer::State> weak = s;
  s->active = true;
  s->id = backend().startTimer(delay, [weak] {
    auto st = weak.lock();
    if (!st || !st->active) return;
    if (st->period > 0) {
      // With a period of 100, a first tick that runs at 130 moves the deadline to 200 and waits
      // 70. If it runs at 350, the delay is 0 and the missed ticks follow one by one.
      st->deadline += st->period;
      // Armed again before the callback runs, so a cancel() inside the callback stops the next
      // tick.
      arm(st, std::max<Millis>(0, st->deadline - Clock::now()));
    } else {
      st->active = false;
    }
    auto fn = st->fn;  // the callback may drop the handle
    fn();
  });
}
}  // namespace

// The returned handle owns the timer: letting it go cancels the callback.
Timer Timer::once(Millis delay, std::function<void()> fn) {
  checkThread("rt::Timer");
  Timer t;
  t.s_ = std::make_shared<State>();
  t.s_->fn = std::move(fn);
  t.s_->deadline = Clock::now() + delay;
  arm(t.s_, delay);
  return t;
}

Timer Timer::periodic(Millis period, std::function<void()> fn) {
  checkThread("rt::Timer");
  // arm() takes a period of 0 for a one-shot timer, so a periodic one would fire just once.
  if (period <= 0) throw ks::ArgumentError(QStringLiteral("timer period must be positive"));
  Timer t;
  t.s_ = std::make_shared<State>();
  t.s_->fn = std::move(fn);
  t.s_->period = period;
  t.s_->deadline = Clock::now() + period;
  arm(t.s_, period);
  return t;
}

Timer& Timer::operator=(Timer&& other) noexcept {
  if (this != &other) {
    // Without this the old timer's entry would stay in the backend until it came due.
    cancel();
    s_ = std::move(other.s_);
  }
  return *this;
}

Timer::~Timer() { cancel(); }

void Timer::cancel() {
  if (!s_) return;
  // A one-shot timer that has fired is already inactive, and its backend entry is gone.
  if (s_->active) {
    s_->active = false;
    backend().cancelTimer(s_->id);
  }
  s_.reset();
}

bool Timer::isActive() const { return s_ && s_->active; }

void SleepAwaiter::await_suspend(std::coroutine_handle<> h) {
  checkThread("rt::sleep");
  // The id is dropped, so this wait cannot be cancelled: the coroutine must stay alive until the
  // timer resumes it.
  backend().startTimer(std::max<Millis>(0, delay), [h] { h.resume(); });
}

// --- Frames -----------------------------------------------------------------------------

void setFrameHooks(FrameHooks hooks) { rtState().frames = std::move(hooks); }

void runAfterFrame(std::function<void()> fn) {
  checkThread("rt::runAfterFrame");
  auto& f = rtState().frames;
  if (f.framesEnabled && f.addPostFrameCallback && f.framesEnabled()) {
    // The callback waits for the end of a frame, so one is requested in case none is due. With
    // frames disabled or no hooks set, the zero timer below runs fn instead.
    f.addPostFrameCallback(std::move(fn));
    if (f.scheduleFrame) f.scheduleFrame();
    return;
  }
  backend().startTimer(0, std::move(fn));
}

// --- SerialChain ------------------------------------------------------------------------

SerialChain::SerialChain(QString label, Start start) : s_(std::make_shared<State>()) {
  s_->label = std::move(label);
  s_->start = start;
  // Starts the tail as a finished future, so a wait on a new chain has something to await and gets
  // past it at once.
  Completer<void> c;
  c.complete();
  s_->tail = c.future();
}

void SerialChain::logFailure(const QString& label, std::exception_ptr e) {
  ks::commonPrint().log(label + QStringLiteral(" step failed: ") + errorText(e), ks::LogLevel::warning);
}

namespace {
// The state is passed by value, so the waiting coroutine keeps it alive even if the chain is
// destroyed meanwhile.
QCoro::Task<> waitIdle(std::shared_ptr<SerialChain::State> s) {
  for (;;) {
    Future<void> tail = s->tail;
    co_await tail;
    // Steps may be added during the wait; a changed tail or pending work means another round on
    // the new tail.
    if (s->tail.sameAs(tail) && s->pending == 0) co_return;
  }
}
}  // namespace

QCoro::Task<> SerialChain::waitForIdle() { return waitIdle(s_); }

// --- Workers ----------------------------------------------------------------------------

namespace {
// Pool threads and the loop's thread both use this, so its fields are touched under the mutex.
struct WorkerTracking {
  std::mutex mutex;
  std::condition_variable idle;
  int outstanding = 0;
  std::deque<std::function<void()>> inbox;  // results for the TestLoop
};
WorkerTracking& workers() {
  static WorkerTracking w;
  return w;
}
}  // namespace

namespace detail {
void startWorker(std::function<void()> job) {
  {
    std::lock_guard lock(workers().mutex);
    // Counted before the job starts, so waitForWorkers() cannot see 0 while a job is still waiting
    // for a pool thread.
    ++workers().outstanding;
  }
  QThreadPool::globalInstance()->start(std::move(job));
}

void workerDone(Backend* target, std::function<void()> deliver) {
  // Delivered before the count drops, so once waitForWorkers() returns the result is in the inbox
  // and the target is no longer needed. It also has to stay outside the lock below, because
  // TestLoop::postFromAnyThread takes the same mutex.
  target->postFromAnyThread(std::move(deliver));
  std::lock_guard lock(workers().mutex);
  if (--workers().outstanding == 0) workers().idle.notify_all();
}
}  // namespace detail

// --- TestLoop ---------------------------------------------------------------------------

TestLoop::TestLoop() {
  auto& r = rtState();
  // Takes over from a thread claimed earlier, so tests may run on different threads one after
  // another.
  r.owner = std::this_thread::get_id();
  r.ownerSet = true;
  r.microtasks.clear();
  previous_ = installBackend(this);
}

// Workers may still deliver to this loop, so they are waited for before the queues are emptied and
// the previous backend returns.
TestLoop::~TestLoop() {
  // Leave no work of this loop behind for the next test. Nothing runs: the objects the
  // queued work refers to may already be gone.
  waitForWorkers();
  {
    std::lock_guard lock(workers().mutex);
    workers().inbox.clear();
  }
  posted_.clear();
  timers_.clear();
  rtState().microtasks.clear();
  installBackend(previous_);
}

void TestLoop::post(std::function<void()> fn) { posted_.push_back(std::move(fn)); }

void TestLoop::postFromAnyThread(std::function<void()> fn) {
  std::lock_guard lock(workers().mutex);
  // Pool threads must not touch posted_, which has no lock; takeInbox() moves the results over on
  // the loop's thread.
  workers().inbox.push_back(std::move(fn));
}

void TestLoop::takeInbox() {
  std::lock_guard lock(workers().mutex);
  while (!workers().inbox.empty()) {
    posted_.push_back(std::move(workers().inbox.front()));
    workers().inbox.pop_front();
  }
}

// Blocks until the started jobs have delivered, but runs none of their results.
void TestLoop::waitForWorkers() {
  std::unique_lock lock(workers().mutex);
  workers().idle.wait(lock, [] { return workers().outstanding == 0; });
}

quint64 TestLoop::startTimer(Millis delay, std::function<void()> fn) {
  quint64 id = ++seq_;
  // With now_ at 100, a delay of 50 is due at 150; a negative delay is due at once. The id also
  // records the order of starting.
  timers_.push_back(Due{now_ + std::max<Millis>(0, delay), id, std::move(fn)});
  return id;
}

void TestLoop::cancelTimer(quint64 id) {
  std::erase_if(timers_, [id](const Due& d) { return d.seq == id; });
}

int TestLoop::pendingTimers() const { return int(timers_.size()); }

void TestLoop::checkpoint() { drainMicrotasks(); }

// Also runs turns posted along the way and returns their number, microtasks not counted. Timers
// are left alone, even those already due, and running workers are not waited for.
int TestLoop::runUntilIdle() {
  checkpoint();
  int n = 0;
  takeInbox();
  while (!posted_.empty()) {
    auto fn = std::move(posted_.front());
    posted_.pop_front();
    ++n;
    try {
      fn();
    } catch (...) {
      reportUncaught(QStringLiteral("posted turn"), std::current_exception());
    }
    checkpoint();
    takeInbox();
  }
  return n;
}

// With timers due at 10 and 30 and the clock at 0, advance(20) runs the first with now_ at 10,
// then sets now_ to 20 and leaves the second waiting.
void TestLoop::advance(Millis ms) {
  const Millis target = now_ + std::max<Millis>(0, ms);
  checkpoint();
  for (;;) {
    takeInbox();
    if (!posted_.empty()) {
      // Posted work goes before the next timer is chosen, as it may start or cancel timers.
      runUntilIdle();
      continue;
    }
    auto it = std::min_element(timers_.begin(), timers_.end(), [](const Due& a, const Due& b) {
      // Timers with the same deadline run in the order they were started.
      return a.deadline != b.deadline ? a.deadline < b.deadline : a.seq < b.seq;
    });
    if (it == timers_.end() || it->deadline > target) break;
    now_ = std::max(now_, it->deadline);
    // Moved out and erased before the call, because the callback may change timers_ and invalidate
    // the iterator.
    auto fn = std::move(it->fn);
    timers_.erase(it);
    try {
      fn();
    } catch (...) {
      reportUncaught(QStringLiteral("timer"), std::current_exception());
    }
    checkpoint();
  }
  now_ = target;
}

}  // namespace rt
