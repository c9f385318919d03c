#pragma once
// Shared helpers of the core tests: an event loop, the virtual loop, a fake pipe server and
// call outcomes.
#include "platform/runtime/runtime.h"
#include "tests/support/qt_loop.h"
#include "verdane/core/desktop/transport.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <qcoro/qcorotask.h>

namespace kstest {


// Waits for a task in a nested event loop and rethrows its failure (QCoro::waitFor would
// wait for ever on a task that fails).
template <class T>
T syncWait(QCoro::Task<T> task) {
  QEventLoop loop;
  bool done = false;
  std::optional<T> value;
  std::exception_ptr error;
  [](QCoro::Task<T> t, QEventLoop* loop, bool* done, std::optional<T>* value, std::exception_ptr* error) -> QCoro::Task<> {
    try {
      *value = co_await t;
    } catch (...) {
      *error = std::current_exception();
    }
    *done = true;
    loop->quit();
  }(std::move(task), &loop, &done, &value, &error);
  if (!done) loop.exec();
  if (error) std::rethrow_exception(error);
  return std::move(*value);
}

inline void syncWait(QCoro::Task<> task) {
  QEventLoop loop;
  bool done = false;
  std::exception_ptr error;
  [](QCoro::Task<> t, QEventLoop* loop, bool* done, std::exception_ptr* error) -> QCoro::Task<> {
    try {
      co_await t;
    } catch (...) {
      *error = std::current_exception();
    }
    *done = true;
    loop->quit();
  }(std::move(task), &loop, &done, &error);
  if (!done) loop.exec();
  if (error) std::rethrow_exception(error);
}

template <class T>
struct Outcome {
  bool done = false;
  std::optional<T> value;
  std::exception_ptr error;
  QString code() const {
    try {
      if (error) std::rethrow_exception(error);
    } catch (const ks::AppException& e) {
      return e.code();
    } catch (...) {
    }
    return {};
  }
  QString message() const {
    try {
      if (error) std::rethrow_exception(error);
    } catch (const ks::AppException& e) {
      return e.message();
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
    return {};
  }
};

// Starts a task now and records how it ends.
template <class T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task) {
  auto out = std::make_shared<Outcome<T>>();
  [](QCoro::Task<T> t, std::shared_ptr<Outcome<T>> out) -> QCoro::Task<> {
    try {
      out->value = co_await t;
    } catch (...) {
      out->error = std::current_exception();
    }
    out->done = true;
  }(std::move(task), out);
  return out;
}

inline std::shared_ptr<Outcome<ks::Unit>> start(QCoro::Task<> task) {
  auto out = std::make_shared<Outcome<ks::Unit>>();
  [](QCoro::Task<> t, std::shared_ptr<Outcome<ks::Unit>> out) -> QCoro::Task<> {
    try {
      co_await t;
      out->value = ks::Unit{};
    } catch (...) {
      out->error = std::current_exception();
    }
    out->done = true;
  }(std::move(task), out);
  return out;
}

template <class T>
auto start(rt::Future<T> f) {
  return start(rt::toTask(std::move(f)));
}

// Runs the virtual loop without moving its clock until nothing is left: posted turns, their
// microtasks and the results of background workers (also of workers those start).
inline void runUntilIdle(rt::TestLoop& loop) {
  int quietRounds = 0;
  while (quietRounds < 2) {
    loop.waitForWorkers();
    quietRounds = loop.runUntilIdle() == 0 ? quietRounds + 1 : 0;
  }
}

class FakePipe : public ks::core::PipeServer {
 public:
  std::function<void(const ks::hostlink::IpcEvent&)> onEvent;
  std::function<void(std::exception_ptr)> onError;
  std::function<void()> onDone;
  QList<QByteArray> sent;
  bool closed = false;
  bool failSend = false;
  bool failClose = false;
  // Whether the server can end one peer and keep listening; without, the transport rebinds.
  bool canDrop = false;
  int drops = 0;

  void listen(std::function<void(const ks::hostlink::IpcEvent&)> e, std::function<void(std::exception_ptr)> err,
              std::function<void()> done) override {
    onEvent = std::move(e);
    onError = std::move(err);
    onDone = std::move(done);
  }
  void cancelListen() override {
    onEvent = nullptr;
    onError = nullptr;
    onDone = nullptr;
  }
  void send(const QByteArray& frame) override {
    if (failSend) throw ks::StateError(QStringLiteral("pipe broken"));
    sent << frame;
  }
  // What a take finds on the pipe: the first of these frames, or nothing once they are gone.
  // `beforeTake` runs as a take starts looking (a test answers the call just sent there).
  QList<QByteArray> takeable;
  std::function<void()> beforeTake;
  int takes = 0;
  std::optional<QByteArray> take(std::chrono::microseconds) override {
    ++takes;
    if (beforeTake) beforeTake();
    if (takeable.isEmpty()) return std::nullopt;
    return takeable.takeFirst();
  }
  bool dropPeer() override {
    ++drops;
    return canDrop;
  }
  // Every admission the transport asked for, in order.
  QList<qint64> admissions;
  bool admit(qint64 pid) override {
    admissions << pid;
    return true;
  }
  QCoro::Task<> close() override {
    closed = true;
    if (failClose) throw ks::StateError(QStringLiteral("close failed"));
    co_return;
  }

  void connectPeer(std::optional<uint32_t> pid) { fire({ks::hostlink::IpcEventKind::connected, pid, {}, {}}); }
  void message(const QByteArray& frame) { fire({ks::hostlink::IpcEventKind::message, {}, frame, {}}); }
  void disconnectPeer(std::optional<QString> error = {}) { fire({ks::hostlink::IpcEventKind::disconnected, {}, {}, error}); }
  void failServer(const QString& text) { fire({ks::hostlink::IpcEventKind::failed, {}, {}, text}); }
  void endStream() {
    if (onDone) onDone();
  }
  // The event stream itself fails (the library's text as its item error).
  void failStream(std::exception_ptr error) {
    if (onError) onError(std::move(error));
  }

 private:
  void fire(ks::hostlink::IpcEvent e) {
    if (onEvent) onEvent(e);
  }
};

// Hands out fake servers; a bind can be held open to test races.
struct FakeBinder {
  QList<std::shared_ptr<FakePipe>> servers;
  bool failBind = false;
  bool canDrop = false;  // given to every server it hands out
  std::optional<rt::Completer<void>> gate;
  int binds = 0;

  ks::core::PipeServerBinder binder() {
    return [this](QString) -> QCoro::Task<std::shared_ptr<ks::core::PipeServer>> {
      ++binds;
      if (gate) {
        rt::Future<void> opened = gate->future();
        co_await opened;
      }
      if (failBind) throw ks::StateError(QStringLiteral("bind refused"));
      auto s = std::make_shared<FakePipe>();
      s->canDrop = canDrop;
      servers << s;
      std::shared_ptr<ks::core::PipeServer> out = s;
      co_return out;
    };
  }
  FakePipe& last() { return *servers.last(); }
};

}  // namespace kstest
