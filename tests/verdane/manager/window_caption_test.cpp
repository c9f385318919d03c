// The caption buttons' state: one synchronisation at creation, events for maximise and full
// screen, the pin read only around its toggle, and nothing published after disposal.
#include "verdane/manager/window_caption.h"
#include "platform/runtime/runtime.h"
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace ks;

namespace {

// A window whose answers the test holds back until it releases them.
struct FakeWindow {
  bool onTop = false, maximized = false, fullScreen = false;
  bool holdAnswers = false;
  std::vector<rt::Completer<void>> held;
  QStringList calls;

  // Records the question before any wait, so a test sees what was asked while answers are still
  // held. The flag is read through the pointer after the release, so the answer is the value at
  // that moment.
  QCoro::Task<bool> answer(const char* name, const bool* v) {
    calls << name;
    if (holdAnswers) {
      rt::Completer<void> c;
      held.push_back(c);
      co_await c.future();
    }
    co_return *v;
  }
  // The functions capture this window, so it must outlive every controller built on the port. Only
  // setAlwaysOnTop changes a flag, since the toggle reads the pin back; the other setters just
  // record their call.
  WindowCaptionPort port() {
    WindowCaptionPort p;
    p.isAlwaysOnTop = [this] { return answer("isAlwaysOnTop", &onTop); };
    p.isMaximized = [this] { return answer("isMaximized", &maximized); };
    p.isFullScreen = [this] { return answer("isFullScreen", &fullScreen); };
    p.setAlwaysOnTop = [this](bool v) -> QCoro::Task<void> {
      // A bool is formatted as a number, so the recorded text ends in 0 or 1.
      calls << QStringLiteral("setAlwaysOnTop %1").arg(v);
      onTop = v;
      co_return;
    };
    p.setFullScreen = [this](bool v) -> QCoro::Task<void> {
      calls << QStringLiteral("setFullScreen %1").arg(v);
      co_return;
    };
    p.maximize = [this]() -> QCoro::Task<void> {
      calls << "maximize";
      co_return;
    };
    p.unmaximize = [this]() -> QCoro::Task<void> {
      calls << "unmaximize";
      co_return;
    };
    return p;
  }
};

}  // namespace

TEST(WindowCaption, SynchronisesOnceAndFollowsEvents) {
  rt::TestLoop loop;
  FakeWindow w;
  w.maximized = true;
  WindowCaptionController c(w.port());
  rt::spawn(c.synchronize());
  loop.runUntilIdle();
  EXPECT_EQ(c.value(), (WindowCaptionState{false, true, false}));
  // The fake's own flags stay as they were (maximized is still true), so the new state can come
  // only from the events. It is checked without running the loop: events apply at once.
  c.onWindowEvent(WindowCaptionEvent::enterFullScreen);
  c.onWindowEvent(WindowCaptionEvent::unmaximize);
  EXPECT_EQ(c.value(), (WindowCaptionState{false, false, true}));

  // A pin changed elsewhere shows only after the next toggle.
  w.onTop = true;
  EXPECT_FALSE(c.value().isPinned);
  rt::spawn(c.togglePin());
  loop.runUntilIdle();
  EXPECT_FALSE(c.value().isPinned);  // it was on top, so the toggle took it off
  // The state said unpinned, so a toggle based on it would have sent 1. The 0 shows that the
  // window's own answer is what gets inverted.
  EXPECT_EQ(w.calls.filter("setAlwaysOnTop"), QStringList{"setAlwaysOnTop 0"});
}

TEST(WindowCaption, ToggleMaximizedLeavesFullScreenFirst) {
  struct Case {
    bool fullScreen, maximized;
    const char* call;
  };
  // The controller is never synchronised here, so the choice has to come from asking the window.
  // The first case is both full screen and maximised, and only full screen is left.
  for (const Case k : {Case{true, true, "setFullScreen 0"}, Case{false, true, "unmaximize"}, Case{false, false, "maximize"}}) {
    rt::TestLoop loop;
    FakeWindow w;
    w.fullScreen = k.fullScreen;
    w.maximized = k.maximized;
    WindowCaptionController c(w.port());
    rt::spawn(c.toggleMaximized());
    loop.runUntilIdle();
    EXPECT_EQ(w.calls.last(), k.call);
    // The anchored pattern skips the questions, which start with "is", and so counts the changes
    // alone: one per toggle.
    EXPECT_EQ(w.calls.filter(QRegularExpression("^(setFullScreen|unmaximize|maximize)")).size(), 1);
  }
}

TEST(WindowCaption, ADisposedControllerPublishesNothing) {
  rt::TestLoop loop;
  FakeWindow w;
  // All three flags differ from the default state, so an answer applied after disposal would show.
  w.onTop = w.maximized = w.fullScreen = true;
  w.holdAnswers = true;
  WindowCaptionController c(w.port());
  int published = 0;
  c.setListener([&](const WindowCaptionState&) { ++published; });
  rt::spawn(c.synchronize());
  loop.runUntilIdle();
  EXPECT_EQ(w.calls, (QStringList{"isAlwaysOnTop", "isMaximized", "isFullScreen"}));  // asked at once
  // Disposed while all three answers are outstanding; they are released only afterwards.
  c.dispose();
  for (auto& h : w.held) h.complete();
  loop.runUntilIdle();
  EXPECT_EQ(published, 0);
  EXPECT_EQ(c.value(), WindowCaptionState{});
}

TEST(WindowCaption, StartListensToTheWindowThenSynchronisesAndDisposalStopsBoth) {
  rt::TestLoop loop;
  FakeWindow w;
  w.fullScreen = true;
  rt::StreamController<hostlink::WindowSignal> events(true);
  WindowCaptionPort port = w.port();
  port.windowSignals = std::make_shared<desktop::WindowSignalHub>([&] { return events.stream(); });
  WindowCaptionController c(port);
  QList<WindowCaptionState> published;
  c.setListener([&](const WindowCaptionState& s) { published << s; });
  rt::spawn(c.start());
  loop.runUntilIdle();
  EXPECT_EQ(c.value(), (WindowCaptionState{false, false, true}));
  // Only the four caption events move the state; the rest leave it.
  using S = hostlink::WindowSignal;
  // The fake still reports full screen, so leaving it and maximising must be taken from the
  // signals themselves.
  for (S s : {S::leaveFullScreen, S::minimize, S::maximize, S::geometryChanged, S::activate}) events.add(s);
  loop.runUntilIdle();
  EXPECT_EQ(c.value(), (WindowCaptionState{false, true, false}));
  // One for the synchronisation, one for leaveFullScreen and one for maximize; the three other
  // signals publish nothing.
  EXPECT_EQ(published.size(), 3);
  c.dispose();
  // Would clear the maximised flag if the controller were still listening.
  events.add(S::unmaximize);
  loop.runUntilIdle();
  EXPECT_EQ(c.value(), (WindowCaptionState{false, true, false}));
  EXPECT_EQ(published.size(), 3);
}

TEST(WindowCaption, AFailingWindowCallReachesTheCallerAndLeavesTheState) {
  struct Case {
    const char* name;
    bool failPin;
  };
  for (const Case k : {Case{"pin", true}, Case{"maximise", false}}) {
    SCOPED_TRACE(k.name);
    rt::TestLoop loop;
    FakeWindow w;
    WindowCaptionPort port = w.port();
    auto refuse = [](bool) -> QCoro::Task<void> {
      // The co_return after the throw is never reached, but it makes the lambda a coroutine: the
      // exception is stored in the task and reaches whoever awaits it, instead of leaving the call
      // itself.
      throw std::runtime_error("no main window");
      co_return;
    };
    // The fake window starts neither full screen nor maximised, so toggleMaximized takes the
    // maximize branch and meets the failing function.
    if (k.failPin) port.setAlwaysOnTop = refuse;
    else port.maximize = [] { return []() -> QCoro::Task<void> { throw std::runtime_error("no main window"); co_return; }(); };
    WindowCaptionController c(port);
    // The future keeps the outcome, so the loop can run to idle first and get() then rethrows the
    // failure inside the expectation.
    auto toggling = rt::toFuture(k.failPin ? c.togglePin() : c.toggleMaximized());
    loop.runUntilIdle();
    ASSERT_TRUE(toggling.isDone());
    EXPECT_THROW(toggling.get(), std::runtime_error);
    EXPECT_EQ(c.value(), WindowCaptionState{});
  }
}
