#pragma once
// A real native library, a virtual clock and helpers that drive asynchronous editor work
// (workers, native replies, timers) to its end, for the editor's text and controller tests.
#include "hostlink/bridge.h"
#include "platform/runtime/runtime.h"
#include "scrivane/controller/controller.h"
#include "scrivane/controller/document.h"
#include "tests/verdane/core/test_support.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace scrivane::test {

// Futures copy their value; a document or rope is handed over once.
template <class T>
QCoro::Task<std::shared_ptr<T>> shared(QCoro::Task<std::unique_ptr<T>> task) {
  std::unique_ptr<T> owned = co_await task;
  co_return std::shared_ptr<T>(std::move(owned));
}

class NativeTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    kstest::app();
    if (!ks::hostlink::HostLink::instance().isInitialized())
      kstest::syncWait(ks::hostlink::HostLink::instance().init(QStringLiteral(KS_HOSTLINK_PATH)));
  }

  // Runs the virtual loop's turns, workers and the native library's replies until `done` holds.
  // Without a count it keeps going while the native library's threads still work (a loaded
  // machine answers late), up to 20 s; with one it runs at most that many turns.
  template <class Done>
  bool settle(Done done, std::optional<int> rounds = std::nullopt) {
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; !done() && (rounds ? i < *rounds : wall.elapsed() < 20000); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      loop.checkpoint();
      loop.waitForWorkers();
      loop.runUntilIdle();
      if (!rounds && i >= 4000) QThread::usleep(500);
    }
    return done();
  }
  template <class T>
  T await(QCoro::Task<T> task) {
    auto f = rt::toFuture(std::move(task));
    EXPECT_TRUE(settle([&] { return f.isDone(); }));
    return f.get();
  }
  void await(QCoro::Task<> task) {
    auto f = rt::toFuture(std::move(task));
    EXPECT_TRUE(settle([&] { return f.isDone(); }));
    f.get();
  }
  // Advances the virtual clock, then lets what it started settle.
  void advance(rt::Millis ms) {
    loop.advance(ms);
    settle([] { return false; }, 3);
  }
  std::shared_ptr<ScrivaneDocument> documentOf(const QString& text) {
    return await(shared(ScrivaneDocument::fromText(text)));
  }

  rt::TestLoop loop;
};

// A controller loaded with a text, its undo history linked.
class ControllerTest : public NativeTest {
 protected:
  void SetUp() override {
    c = std::make_unique<ScrivaneController>();
    c->setUndoController(&history);
  }
  void TearDown() override {
    c->dispose();
    c.reset();
    history.dispose();
  }
  void setText(const QString& text) {
    auto document = documentOf(text);
    c->load(*document);
    document->dispose();
    history.clear();
  }
  void caret(int offset) { c->setSelection(tk::TextSelection::collapsed(offset)); }
  void select(int base, int extent) { c->setSelection(tk::TextSelection::range(base, extent)); }
  // The text as the rope holds it once the line buffer is written.
  QString ropeText() { return c->rope().getText(); }

  UndoRedoController history;
  std::unique_ptr<ScrivaneController> c;
};

}  // namespace scrivane::test
