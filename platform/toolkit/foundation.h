#pragma once
// Callbacks with identity, notifiers, keys, the error reporter and a small future.
#include "platform/toolkit/geometry.h"
#include <QHash>
#include <QString>
#include <any>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <vector>

namespace tk {

// A std::function with an identity token: two Fn compare equal only when one is a copy of the other.
template <class Sig>
class Fn;
template <class R, class... Args>
class Fn<R(Args...)> {
 public:
  Fn() = default;
  Fn(std::nullptr_t) {}
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Fn> && std::is_invocable_v<F&, Args...>>>
  Fn(F f) : f_(std::make_shared<std::function<R(Args...)>>(std::move(f))) {}
  R operator()(Args... a) const { return (*f_)(std::forward<Args>(a)...); }
  explicit operator bool() const { return f_ && *f_; }
  bool operator==(const Fn& o) const { return f_ == o.f_; }

 private:
  std::shared_ptr<std::function<R(Args...)>> f_;
};

// Failures in build, layout, paint and callbacks are reported here; the handler is replaceable.
struct ErrorDetails {
  QString library;  // "widgets", "rendering", "gestures", "scheduler"...
  QString context;
  QString message;
};
class ErrorReporter {
 public:
  using Handler = std::function<void(const ErrorDetails&)>;
  static void report(const ErrorDetails& d);
  static void reportCurrent(const QString& library, const QString& context);
  static Handler setHandler(Handler h);  // returns the previous handler
};

// Runs `f`, reporting an exception instead of letting it escape.
template <class F>
bool guarded(const QString& library, const QString& context, F&& f) {
  try {
    f();
    return true;
  } catch (...) {
    ErrorReporter::reportCurrent(library, context);
    return false;
  }
}

// ---------------------------------------------------------------- notifiers

class Listenable {
 public:
  virtual ~Listenable() = default;
  // Returns a token for removeListener.
  virtual int addListener(std::function<void()> l) = 0;
  virtual void removeListener(int token) = 0;
};

// Adding and removing listeners during dispatch is safe: a listener added during a dispatch is
// not called by it; a removed one is not called after its removal.
class ChangeNotifier : public Listenable {
 public:
  int addListener(std::function<void()> l) override;
  void removeListener(int token) override;
  bool hasListeners() const { return liveCount_ > 0; }
  void notifyListeners();
  virtual void dispose();
  bool disposed() const { return disposed_; }

 private:
  struct Entry {
    int token;
    std::function<void()> fn;
    bool live;
  };
  std::vector<Entry> entries_;
  int nextToken_ = 1;
  int depth_ = 0;
  int liveCount_ = 0;
  bool disposed_ = false;
};

template <class T>
class ValueNotifier : public ChangeNotifier {
 public:
  explicit ValueNotifier(T v) : value_(std::move(v)) {}
  const T& value() const { return value_; }
  void setValue(T v) {
    if (value_ == v) return;
    value_ = std::move(v);
    notifyListeners();
  }

 private:
  T value_;
};

// Merges several listenables into one.
class MergedListenable : public Listenable {
 public:
  explicit MergedListenable(std::vector<Listenable*> parts) : parts_(std::move(parts)) {}
  int addListener(std::function<void()> l) override;
  void removeListener(int token) override;

 private:
  std::vector<Listenable*> parts_;
  std::vector<std::pair<int, std::vector<int>>> tokens_;
  int next_ = 1;
};

// ---------------------------------------------------------------- keys

class Key {
 public:
  virtual ~Key() = default;
  virtual bool equals(const Key& o) const = 0;
  virtual size_t hash() const = 0;
  virtual QString describe() const { return "Key"; }
};
using KeyPtr = std::shared_ptr<const Key>;
inline bool keysEqual(const KeyPtr& a, const KeyPtr& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return a->equals(*b);
}

template <class T>
inline size_t hashValue(const T& v) {
  if constexpr (std::is_same_v<T, QString>) return qHash(v);
  else return std::hash<T>{}(v);
}

// Equal when the values are equal and of the same type.
template <class T>
class ValueKey : public Key {
 public:
  explicit ValueKey(T v) : value(std::move(v)) {}
  bool equals(const Key& o) const override {
    auto* k = dynamic_cast<const ValueKey<T>*>(&o);
    return k && typeid(*k) == typeid(*this) && k->value == value;
  }
  size_t hash() const override { return hashValue(value); }
  QString describe() const override {
    if constexpr (std::is_same_v<T, QString>) return "[<'" + value + "'>]";
    else if constexpr (std::is_arithmetic_v<T>) return "[<" + QString::number(value) + ">]";
    else return "[ValueKey]";
  }
  T value;
};
template <class T>
KeyPtr valueKey(T v) { return std::make_shared<ValueKey<T>>(std::move(v)); }
inline KeyPtr valueKey(const char* s) { return valueKey(QString::fromUtf8(s)); }

// Equal when it wraps the identical object; the hash may be supplied.
class ObjectKey : public Key {
 public:
  explicit ObjectKey(const void* obj, std::optional<size_t> customHash = {}) : object(obj), customHash_(customHash) {}
  bool equals(const Key& o) const override {
    auto* k = dynamic_cast<const ObjectKey*>(&o);
    return k && k->object == object;
  }
  size_t hash() const override { return customHash_ ? *customHash_ : std::hash<const void*>{}(object); }
  const void* object;

 private:
  std::optional<size_t> customHash_;
};

// Equal only to itself.
class UniqueKey : public Key {
 public:
  bool equals(const Key& o) const override { return &o == this; }
  size_t hash() const override { return std::hash<const void*>{}(this); }
};
inline KeyPtr uniqueKey() { return std::make_shared<UniqueKey>(); }

class Element;
class StateBase;
class RenderObject;
class BuildContext;

// Maps to the element currently mounted with it, unique in the tree.
class GlobalKeyBase : public Key {
 public:
  bool equals(const Key& o) const override { return &o == this; }
  size_t hash() const override { return std::hash<const void*>{}(this); }
  Element* currentElement() const;
  BuildContext* currentContext() const;
  StateBase* currentStateBase() const;
  RenderObject* currentRenderObject() const;
  QString debugLabel;
};
template <class S = StateBase>
class GlobalKey : public GlobalKeyBase {
 public:
  S* currentState() const { return dynamic_cast<S*>(currentStateBase()); }
};
template <class S = StateBase>
std::shared_ptr<GlobalKey<S>> globalKey(QString label = {}) {
  auto k = std::make_shared<GlobalKey<S>>();
  k->debugLabel = std::move(label);
  return k;
}

// ---------------------------------------------------------------- future

// A single-assignment result that any number of callers may wait for, by callback or co_await.
template <class T>
class Future {
  struct Shared {
    std::optional<T> value;
    std::exception_ptr error;
    std::vector<std::function<void()>> waiters;
    bool done = false;
  };

 public:
  Future() : s_(std::make_shared<Shared>()) {}
  bool isCompleted() const { return s_->done; }
  const std::optional<T>& value() const { return s_->value; }
  void then(std::function<void(const T&)> f) const {
    auto s = s_;
    whenDone([s, f] { if (s->value) f(*s->value); });
  }
  void whenDone(std::function<void()> f) const {
    if (s_->done) f();
    else s_->waiters.push_back(std::move(f));
  }
  void complete(T v) const {
    if (s_->done) return;
    s_->value = std::move(v);
    finish();
  }
  void fail(std::exception_ptr e) const {
    if (s_->done) return;
    s_->error = e;
    finish();
  }
  bool await_ready() const { return s_->done; }
  void await_suspend(std::coroutine_handle<> h) const { s_->waiters.push_back([h] { h.resume(); }); }
  T await_resume() const {
    if (s_->error) std::rethrow_exception(s_->error);
    return *s_->value;
  }

 private:
  void finish() const {
    s_->done = true;
    auto w = std::move(s_->waiters);
    s_->waiters.clear();
    for (auto& f : w) f();
  }
  std::shared_ptr<Shared> s_;
};

}  // namespace tk
