#pragma once
// The reactive state container (namespace sc): named providers, families, cells,
// notifiers, asynchronous values, overrides and scopes. UI thread only.
//
// Declaring providers (constant descriptors, one per provider, in the area's header):
//
//   class AppSetting final : public sc::Notifier<AppSettingProps> {
//     AppSettingProps build(sc::Ref) override { return {}; }
//   };
//   inline constexpr sc::NotifierProvider<AppSetting> appSettingProvider{"appSettingProvider", sc::autoDispose};
//   inline constexpr sc::Provider<Config> configProvider{"configProvider", sc::autoDispose, &buildConfig};
//   inline constexpr sc::FutureFamily<std::optional<QString>, qint64> profileMatchTargetProvider{
//       "profileMatchTargetProvider", sc::autoDispose, &profileMatchTarget, sc::noRetry};
//
// A descriptor's address is its identity: never copy one into another variable and use
// the copy (inline constexpr variables have one address program-wide). A family member is
// a value and may be copied freely.
//
// Builds take sc::Ref by value (a handle; safe to keep across co_await). Kinds:
//   Provider<T>              T build(Ref)                    state T
//   FutureProvider<T>        QCoro::Task<T> build(Ref)       state AsyncValue<T>
//   StreamProvider<T>        rt::Stream<T> build(Ref)        state AsyncValue<T> (latest element)
//   NotifierProvider<N>      N : Notifier<T>                 state T
//   AsyncNotifierProvider<N> N : AsyncNotifier<T> / StreamNotifier<T>   state AsyncValue<T>
// Families (ProviderFamily, FutureFamily, StreamFamily, NotifierFamily, AsyncNotifierFamily)
// take an argument A; family(arg) is a member. Members are equal exactly when they come
// from the same family object with equal arguments (ks::valueEquals); one cell per
// distinct member. Text forms: a provider or family prints its name; a member prints
// "name(arg)"; a record argument prints its own parenthesised form ("positional, name:
// value" with named fields in name order; see argumentText below).
//
// Consumers:
//   container.read(p)        current value (a stale cell recomputes first); no dependency
//   ref.watch(p)             in a build: value plus dependency; the build re-runs when p
//                            changes (passes its gate). Dependencies are collected anew on
//                            every build; those not watched again are dropped after it.
//   container.listen(p, fn, {fireImmediately, onError}) -> sc::Subscription (RAII)
//                            fn(previous, next) after each change; with fireImmediately once
//                            at once with no previous value. ref.listen lasts until the
//                            next build or disposal. A listener keeps its cell alive.
//   sc::select(p, f)         usable with read/watch/listen: only changes of f(value) count.
//   container.notifier(p)    the notifier instance (creates the cell when needed)
//   container.future(p)      QCoro::Task<T>: first settled result of the latest build of an
//                            async provider (value, or the error rethrown); keeps the cell alive.
//   container.invalidate(p)  member or whole family: stale; rebuilt at the next read, or in
//                            the flush when observed; an unobserved auto-dispose cell is disposed.
//   container.refresh(p), exists(p); sc::kindOf/isAutoDispose/nameOf/retryOf(p) for
//   registry tests.
//
// Propagation: a change that passes the gate runs the cell's listeners synchronously in
// subscription order (deferred to the end of the outermost build when it happens inside a
// build) and marks dependents stale. Stale observed cells recompute in one flush at the
// next checkpoint, inputs before dependents, each at most once and only when an input
// actually changed. Marking costs O(dependents), never O(providers).
//
// Lifetimes: kept cells live as long as their container; an auto-dispose cell is disposed
// at the first checkpoint at which it has no subscriber (listener, view, dependent cell,
// pending future()). A disposed cell never calls back; a cell made again starts from its
// build (with the container's override) again.
//
// Errors: a throwing build becomes the cell's error state: read/watch rethrow the same
// exception object; listeners get it through onError (without one it goes to the
// uncaught-error sink); async kinds hold it as AsyncValue Error. Failures of listeners and
// dispose callbacks go to the sink. Nothing escapes into the event loop. Programming errors
// are ks::StateError (sc::StateError) with fixed texts: "<name> must be overridden before
// it is read"; a cycle "a -> b -> a"; a write during a build; a disposed container; a call
// from another thread.
//
// UI binding (for the toolkit): an element implements sc::Watcher and wraps each of its
// builds in an sc::WatchSession (begin(); watch(...)...; end()). A change of a watched
// provider calls Watcher::dependencyChanged() once per change (after the gate), which marks
// the element for a rebuild in the next frame. A scope element owns the child container
// from parent.scope(overrides); descendants find the nearest container by walking up the
// element tree and build their WatchSession on it; unmounting the scope element destroys
// (disposes) the child container and its cells.
#include "platform/runtime/any_key.h"
#include "platform/state/async_value.h"
#include "platform/runtime/runtime.h"
#include <QString>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sc {

using StateError = ks::StateError;

enum class Lifetime { keepAlive, autoDispose };
inline constexpr Lifetime keepAlive = Lifetime::keepAlive;
inline constexpr Lifetime autoDispose = Lifetime::autoDispose;

// (attempt starting at 0, error) -> delay before the next attempt, or none to stop.
using RetryPolicy = std::optional<rt::Millis> (*)(int attempt, const std::exception_ptr& error);
// Retries failures other than programming errors (ks::StateError, std::logic_error) after
// 200 ms, doubling up to 6.4 s, at most 10 attempts in all (the first build and 9 retries).
std::optional<rt::Millis> defaultRetry(int attempt, const std::exception_ptr& error);
// A failure stays in the cell until it is recomputed.
std::optional<rt::Millis> noRetry(int attempt, const std::exception_ptr& error);

class Container;
class Ref;
class Subscription;
template <class T> class Notifier;
template <class T> class AsyncNotifier;
template <class T> class StreamNotifier;

// ---------------------------------------------------------------------------------------
// Argument text forms

// A record argument may set `static constexpr int ksPositional = n;` for its first n
// fields to print as bare values; the others print "name: value" in name order.
template <class A>
QString argumentText(const A& a) {
  if constexpr (ks::Record<A>) {
    QStringList positional;
    std::map<QString, QString> named;
    int index = 0;
    int count = 0;
    if constexpr (requires { A::ksPositional; }) count = A::ksPositional;
    ks::forEachField<A>([&](const auto& f) {
      const QString v = ks::valueText(a.*(f.ptr));
      if (index++ < count) positional << v;
      else named[QLatin1String(f.name)] = QLatin1String(f.name) + QStringLiteral(": ") + v;
    });
    for (const auto& [k, v] : named) positional << v;
    return QLatin1Char('(') + positional.join(QStringLiteral(", ")) + QLatin1Char(')');
  } else {
    return QLatin1Char('(') + ks::valueText(a) + QLatin1Char(')');
  }
}

namespace detail {

// Cell key: the descriptor object (identity) plus the family argument.
struct Key {
  const void* id = nullptr;
  const char* name = "";
  rt::AnyKey arg;
  QString (*argText)(const rt::AnyKey&) = nullptr;
  size_t hash() const;
  bool operator==(const Key& o) const { return id == o.id && arg == o.arg; }
  QString text() const {
    QString n = QString::fromUtf8(name);
    return argText ? n + argText(arg) : n;
  }
};
// A key to look up without building one (no allocation): same hash, compared in place.
struct KeyProbe {
  const void* id;
  size_t hash;
  const void* arg;                                    // the argument, or null
  bool (*argEquals)(const rt::AnyKey&, const void*);  // null for single providers
};
inline size_t keyHash(const void* id, size_t argHash) {
  return std::hash<const void*>{}(id) ^ (argHash * 0x9e3779b97f4a7c15ULL);
}
struct KeyHash {
  using is_transparent = void;
  size_t operator()(const Key& k) const { return k.hash(); }
  size_t operator()(const KeyProbe& k) const { return k.hash; }
};
struct KeyEq {
  using is_transparent = void;
  bool operator()(const Key& a, const Key& b) const { return a == b; }
  bool operator()(const KeyProbe& a, const Key& b) const { return (*this)(b, a); }
  bool operator()(const Key& a, const KeyProbe& b) const {
    if (a.id != b.id) return false;
    if (!b.arg) return a.arg.isNull();
    return !a.arg.isNull() && b.argEquals(a.arg, b.arg);
  }
};

inline size_t Key::hash() const { return keyHash(id, arg.hash()); }

template <class A>
QString argTextOf(const rt::AnyKey& k) {
  return argumentText(*k.get<A>());
}
template <class A>
bool argEqualsOf(const rt::AnyKey& k, const void* a) {
  auto* v = k.get<A>();
  return v && ks::valueEquals(*v, *static_cast<const A*>(a));
}

}  // namespace detail

// ---------------------------------------------------------------------------------------
// Descriptors

template <class F>
struct Member {
  using Family = F;
  using Argument = typename F::Argument;
  const F* family;
  Argument argument;
  QString toString() const { return QString::fromUtf8(family->name) + argumentText(argument); }
  friend bool operator==(const Member& a, const Member& b) {
    return a.family == b.family && ks::valueEquals(a.argument, b.argument);
  }
  size_t hashCode() const { return ks::valueHash(argument); }
};

template <class T>
struct Provider {
  using Value = T;
  const char* name;
  Lifetime lifetime;
  T (*build)(Ref);
  QString toString() const { return QString::fromUtf8(name); }
};

template <class T>
struct FutureProvider {
  using Value = T;
  const char* name;
  Lifetime lifetime;
  QCoro::Task<T> (*build)(Ref);
  RetryPolicy retry = nullptr;  // none: the container's default
  QString toString() const { return QString::fromUtf8(name); }
};

template <class T>
struct StreamProvider {
  using Value = T;
  const char* name;
  Lifetime lifetime;
  rt::Stream<T> (*build)(Ref);
  RetryPolicy retry = nullptr;
  QString toString() const { return QString::fromUtf8(name); }
};

// Notifiers are made with `create` when given, else default-constructed.
template <class N>
struct NotifierProvider {
  using NotifierType = N;
  const char* name;
  Lifetime lifetime;
  bool mustOverride = false;  // see scopedNotifier
  std::shared_ptr<N> (*create)() = nullptr;
  QString toString() const { return QString::fromUtf8(name); }
};

template <class N>
struct AsyncNotifierProvider {
  using NotifierType = N;
  const char* name;
  Lifetime lifetime;
  RetryPolicy retry = nullptr;
  bool mustOverride = false;
  std::shared_ptr<N> (*create)() = nullptr;
  QString toString() const { return QString::fromUtf8(name); }
};

// An editor-scoped notifier: every read through a container without an override fails
// with "<name> must be overridden before it is read".
template <class N>
constexpr NotifierProvider<N> scopedNotifier(const char* name, Lifetime lifetime = autoDispose) {
  return NotifierProvider<N>{name, lifetime, true};
}

template <class T, class A>
struct ProviderFamily {
  using Value = T;
  using Argument = A;
  const char* name;
  Lifetime lifetime;
  T (*build)(Ref, A);
  Member<ProviderFamily> operator()(A a) const { return {this, std::move(a)}; }
  QString toString() const { return QString::fromUtf8(name); }
};

template <class T, class A>
struct FutureFamily {
  using Value = T;
  using Argument = A;
  const char* name;
  Lifetime lifetime;
  QCoro::Task<T> (*build)(Ref, A);
  RetryPolicy retry = nullptr;
  Member<FutureFamily> operator()(A a) const { return {this, std::move(a)}; }
  QString toString() const { return QString::fromUtf8(name); }
};

template <class T, class A>
struct StreamFamily {
  using Value = T;
  using Argument = A;
  const char* name;
  Lifetime lifetime;
  rt::Stream<T> (*build)(Ref, A);
  RetryPolicy retry = nullptr;
  Member<StreamFamily> operator()(A a) const { return {this, std::move(a)}; }
  QString toString() const { return QString::fromUtf8(name); }
};

// Notifier families: the notifier reads its argument with ref.argument<A>().
template <class N, class A>
struct NotifierFamily {
  using NotifierType = N;
  using Argument = A;
  const char* name;
  Lifetime lifetime;
  std::shared_ptr<N> (*create)() = nullptr;
  Member<NotifierFamily> operator()(A a) const { return {this, std::move(a)}; }
  QString toString() const { return QString::fromUtf8(name); }
};

template <class N, class A>
struct AsyncNotifierFamily {
  using NotifierType = N;
  using Argument = A;
  const char* name;
  Lifetime lifetime;
  RetryPolicy retry = nullptr;
  std::shared_ptr<N> (*create)() = nullptr;
  Member<AsyncNotifierFamily> operator()(A a) const { return {this, std::move(a)}; }
  QString toString() const { return QString::fromUtf8(name); }
};

// select(p, f): only changes of f(state) (under the gate of its type) count.
// Descriptors are identified by their address, so a selection refers to them; a family
// member (a value) is copied.
template <class P>
struct ProviderHandle {
  const P* p;
  const P& get() const { return *p; }
};
template <class F>
struct ProviderHandle<Member<F>> {
  Member<F> m;
  const Member<F>& get() const { return m; }
};
template <class P, class F>
struct Selection {
  ProviderHandle<P> handle;
  F selector;
  const P& provider() const { return handle.get(); }
};
template <class P, class F>
Selection<P, F> select(const P& p, F f) {
  if constexpr (requires { typename P::Family; }) return {ProviderHandle<P>{p}, std::move(f)};
  else return {ProviderHandle<P>{&p}, std::move(f)};
}

struct ListenOptions {
  bool fireImmediately = false;
  // Receives build failures of value and notifier providers; without it they go to the sink.
  std::function<void(std::exception_ptr)> onError;
};

// ---------------------------------------------------------------------------------------
// Internals shared by the typed front end

namespace detail {

struct CellBase;
struct Graph;

struct Edge {
  CellBase* source;
  CellBase* target;
  size_t sourceIndex = 0;
  quint64 epoch = 0;
  bool plain = false;                          // watched without a selection
  std::vector<std::function<bool()>> filters;  // selections: true when the selection changed
};

struct ListenerBase {
  bool active = true;
  virtual ~ListenerBase() = default;
};

struct BuildState {
  std::weak_ptr<CellBase> cell;
  quint64 generation = 0;
  Container* container = nullptr;
};

struct CellBase : std::enable_shared_from_this<CellBase> {
  enum class Status : quint8 { unbuilt, clean, check, dirty };
  CellBase(Container* owner, Key key, Lifetime life);
  virtual ~CellBase() = default;

  Container* owner;
  Graph* graph;
  Key key;
  Lifetime lifetime;
  Status status = Status::unbuilt;
  bool building = false;
  bool disposed = false;
  bool disposeQueued = false;
  bool flushQueued = false;
  bool invalidateAfterBuild = false;
  quint64 generation = 0;
  quint64 epoch = 0;
  int pins = 0;
  std::vector<std::unique_ptr<Edge>> deps;
  std::vector<Edge*> dependents;
  std::vector<std::shared_ptr<ListenerBase>> listeners;
  std::vector<std::function<void()>> disposers;
  std::vector<std::shared_ptr<void>> buildOwned;  // subscriptions made inside the build
  std::shared_ptr<BuildState> buildState;

  QString name() const { return key.text(); }
  size_t subscriberCount() const { return listeners.size() + dependents.size() + size_t(pins); }
  // Listeners, views and pending future() callers want fresh values without asking.
  bool observed() const { return !listeners.empty() || pins > 0; }

  virtual void rebuild(bool retrying) = 0;
  virtual void onDisposed() {}
};

// Per root container: the build stack, deferred listener calls, the flush and disposal
// queues. Shared by the root and its scopes (one thread).
struct Graph {
  std::thread::id thread = std::this_thread::get_id();
  std::vector<CellBase*> stack;
  int buildDepth = 0;
  std::vector<std::function<void()>> deferred;
  std::vector<std::shared_ptr<CellBase>> flushQueue;
  bool flushScheduled = false;
  std::vector<std::weak_ptr<CellBase>> disposeQueue;
  bool disposeScheduled = false;
  RetryPolicy defaultRetry = &sc::defaultRetry;
  std::weak_ptr<Graph> self;

  void checkThread() const;
  void ensureFresh(CellBase* c);
  void beginBuild(CellBase* c);
  void endBuild(CellBase* c);
  void markChanged(CellBase* c);
  void markDirty(CellBase* c);
  void invalidate(CellBase* c);
  void deliver(std::function<void()> fn);
  void runDeferred();
  void scheduleFlush(CellBase* c);
  void flush();
  void scheduleDisposeCheck(CellBase* c);
  void runDisposeChecks();
  void dispose(CellBase* c);
  void link(CellBase* target, CellBase* source, std::function<bool()> filter);
  void unlink(Edge* e);
  void removeListener(CellBase* c, ListenerBase* l);
};

template <class S>
struct Listener : ListenerBase {
  std::function<void(const std::optional<S>& previous, const S& next)> onChange;
  std::function<void(std::exception_ptr)> onError;
};

// A cell that holds a state of type S (or, for value and notifier kinds, a build error).
template <class S>
struct StateCell : CellBase {
  using CellBase::CellBase;
  std::optional<S> state;
  std::exception_ptr error;

  const S& get() const {
    if (error) std::rethrow_exception(error);
    if (!state) throw StateError(name() + QStringLiteral(" has no state"));
    return *state;
  }
  // Tells listeners and marks dependents when the change is news.
  void publish(const std::optional<S>& previous, std::exception_ptr previousError, bool news) {
    if (!news || disposed) return;
    graph->markChanged(this);
    auto snapshot = listeners;
    for (auto& lb : snapshot) {
      auto l = std::static_pointer_cast<Listener<S>>(lb);
      if (!l->active) continue;
      if (error) {
        graph->deliver([l, e = error, label = QStringLiteral("listener of ") + name()] {
          if (!l->active) return;
          if (l->onError) l->onError(e);
          else rt::reportUncaught(label, e);
        });
      } else {
        graph->deliver([l, previous, next = *state] {
          if (l->active) l->onChange(previous, next);
        });
      }
    }
    (void)previousError;
  }
  // Whether a new outcome differs from the old one (errors always count).
  bool differs(const std::optional<S>& previous, std::exception_ptr previousError,
               const std::function<bool(const S&, const S&)>& shouldNotify) const {
    if (error || previousError) return error != previousError;
    if (!previous) return state.has_value();
    if (!state) return true;
    return shouldNotify(*previous, *state);
  }
};

// Type-erased override payload; the typed front end knows what it holds.
struct OverrideData {
  virtual ~OverrideData() = default;
};
template <class P>
struct TypedOverride : OverrideData {
  P payload;
  explicit TypedOverride(P p) : payload(std::move(p)) {}
};

// Raises when called off the container's thread.
void checkGraphThread(const Graph& g);
QString cyclePath(const Graph& g, const CellBase* c);

}  // namespace detail

// One entry of an override list: replaces one provider's build in one container.
struct Override {
  detail::Key key;
  std::shared_ptr<detail::OverrideData> data;
};

// ---------------------------------------------------------------------------------------
// Subscriptions

// Closes when destroyed (or by close()). A closed or disposed subscription never calls back.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> close) : close_(std::move(close)) {}
  Subscription(Subscription&& o) noexcept : close_(std::move(o.close_)) { o.close_ = nullptr; }
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      close();
      close_ = std::move(o.close_);
      o.close_ = nullptr;
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { close(); }
  void close() {
    if (auto c = std::move(close_)) {
      close_ = nullptr;
      c();
    }
  }
  bool isActive() const { return bool(close_); }

 private:
  std::function<void()> close_;
};

// ---------------------------------------------------------------------------------------
// Notifiers

namespace detail {
template <class S>
struct NotifierCellIface : StateCell<S> {
  using StateCell<S>::StateCell;
  quint64 instance = 0;
  virtual bool shouldNotify(const S& previous, const S& next) const { return gate(previous, next); }
  // Stores next; tells listeners when news.
  void store(S next, bool news) {
    const std::optional<S> previous = std::exchange(this->state, std::move(next));
    this->error = nullptr;
    this->publish(previous, nullptr, news);
  }
};

class MountedBase {
 public:
  virtual ~MountedBase() = default;
  virtual bool mounted() const = 0;
};
}  // namespace detail

// Holds the notifier (so `this` stays valid across co_await) and converts to false once it
// is no longer mounted (its cell disposed, or the notifier replaced by a rebuild).
class Guard {
 public:
  Guard() = default;
  explicit Guard(std::shared_ptr<const detail::MountedBase> p) : p_(std::move(p)) {}
  explicit operator bool() const { return p_ && p_->mounted(); }
  bool mounted() const { return bool(*this); }

 private:
  std::shared_ptr<const detail::MountedBase> p_;
};

// Common part of all notifiers over a state S (T, or AsyncValue<T> for async ones).
template <class S>
class NotifierCore : public detail::MountedBase, public std::enable_shared_from_this<NotifierCore<S>> {
 public:
  using State = S;

  // The current state; throws ks::StateError before the first build or after disposal.
  const S& state() const {
    auto c = cell_.lock();
    if (c) c->graph->checkThread();
    if (!c || !c->state) throw StateError(QStringLiteral("notifier state read before its build"));
    return *c->state;
  }
  // Always stores next (identity matters to callers comparing objects later) and tells
  // listeners when updateShouldNotify(previous, next) holds. Refused with ks::StateError
  // during the synchronous part of any build. Ignored (debug log) once not mounted.
  void setState(S next);
  // The equality gate; notifiers replace it where their state has its own rule.
  virtual bool updateShouldNotify(const S& previous, const S& next) const { return gate(previous, next); }
  bool mounted() const override {
    auto c = cell_.lock();
    if (c) c->graph->checkThread();
    return c && !c->disposed && c->instance == instance_;
  }
  // Take it as the first statement of every notifier coroutine, before any co_await.
  Guard guard() const { return Guard(this->shared_from_this()); }
  // The handle of the current build: read, watch, listen, invalidate from methods.
  Ref ref() const;
  // The state the cell held before this instance was built (none on the first build).
  const std::optional<S>& stateBefore() const { return before_; }
  QString providerName() const {
    auto c = cell_.lock();
    return c ? c->name() : QString();
  }

  // Used by the container when it mounts a new instance.
  void ksAttach(std::weak_ptr<detail::NotifierCellIface<S>> cell, quint64 instance, std::optional<S> before,
                std::shared_ptr<detail::BuildState> build) {
    cell_ = std::move(cell);
    instance_ = instance;
    before_ = std::move(before);
    build_ = std::move(build);
  }

 protected:
  NotifierCore() = default;

 private:
  std::weak_ptr<detail::NotifierCellIface<S>> cell_;
  quint64 instance_ = 0;
  std::optional<S> before_;
  std::shared_ptr<detail::BuildState> build_;
};

// A notifier over a plain state T.
template <class T>
class Notifier : public NotifierCore<T> {
 public:
  using Value = T;
  virtual T build(Ref ref) = 0;
  // The value setter; a notifier with checks replaces it, and update() goes through it.
  virtual void setValue(T next) { this->setState(std::move(next)); }
  // next = fn(current); fn may return T or std::optional<T> (none keeps the state).
  template <class F>
  void update(F&& fn) {
    auto result = fn(this->state());
    if constexpr (ks::IsOptional<decltype(result)>::value) {
      if (result) setValue(std::move(*result));
    } else {
      setValue(std::move(result));
    }
  }
};

// A notifier whose build is a task; its state is AsyncValue<T>.
template <class T>
class AsyncNotifier : public NotifierCore<AsyncValue<T>> {
 public:
  using Value = T;
  virtual QCoro::Task<T> build(Ref ref) = 0;
  // Makes value the Data state.
  virtual void setValue(T value) { this->setState(AsyncValue<T>::data(std::move(value))); }
  // The carried value, or a default T when none is carried.
  T value() const {
    const auto& s = this->state();
    return s.hasValue() ? *s.valueOrNone() : T{};
  }
};

// A notifier whose build is a stream; each element becomes the Data state.
template <class T>
class StreamNotifier : public NotifierCore<AsyncValue<T>> {
 public:
  using Value = T;
  virtual rt::Stream<T> build(Ref ref) = 0;
  virtual void setValue(T value) { this->setState(AsyncValue<T>::data(std::move(value))); }
  T value() const {
    const auto& s = this->state();
    return s.hasValue() ? *s.valueOrNone() : T{};
  }
};

// co_await sc::whileMounted(guard, task): the result, or none when the notifier went away.
template <class T>
QCoro::Task<std::optional<T>> whileMounted(Guard guard, QCoro::Task<T> task) {
  T v = co_await std::move(task);
  if (!guard) co_return std::nullopt;
  co_return std::optional<T>(std::move(v));
}

}  // namespace sc

#include "platform/state/container_impl.h"
