/*
 * Drives a widget tree in a test without a window system: it replaces the process-wide scheduler
 * state, error handler and frame clock, then feeds the binding sizes, pointer, key and
 * input-method events. Input helpers build an event, stamp it with virtual time, hand it to the
 * binding or text proxy and drain microtasks. Most leave drawing to a later pump, which advances
 * the loop, drains, draws one frame and drains again. Finder-based helpers resolve an element to
 * its global rectangle and act on its centre. The destructor restores the replaced hooks and
 * reports errors nobody took.
 */
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/scheduler/frame_stopwatch.h"
#include "platform/toolkit/foundation/error_reporter.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/arena.h"
#include "platform/toolkit/gestures/tablet_event.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/gestures/pointer_router.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/render_view.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/services/key_event.h"
#include "platform/toolkit/services/text_editing.h"
#include "platform/toolkit/services/text_input.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/services/platform_dispatcher.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/runtime/runtime.h"
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QList>
#include <QRectF>
#include <QString>
#include <Qt>
#include <QtGlobal>
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace tk::test {

// Qt keeps references to argc and argv for the application's whole life, hence the statics. The
// platform variable must be set before construction, which is when Qt picks its platform plugin.
// An application that already exists is returned unchanged.
QGuiApplication& ensureApplication() {
  static int argc = 1;
  static char name[] = "toolkit-tests";
  static char* argv[] = {name, nullptr};
  if (!qGuiApp) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(argc, argv);
  }
  return *qGuiApp;
}

Tester::Tester(Size size, double dpr) {
  ensureApplication();
  loop_ = std::make_unique<rt::TestLoop>();
  // The scheduler and gesture binding are process-wide, so frames, arenas and signal claims left
  // by an earlier test are cleared before this binding is built.
  Scheduler::instance().resetForTests();
  GestureBinding::instance().arena = GestureArenaManager();
  GestureBinding::instance().signalResolver = PointerSignalResolver();
  previous_ = ErrorReporter::setHandler([this](const ErrorDetails& d) { errors_.push_back(d); });
  // Each reading charges the cost but returns the time before that charge. With a cost of 5 and a
  // still loop, readings give now, now + 5, now + 10. The charges add up across frames and never
  // move the loop itself.
  previousFrameClock_ = FrameClock::install([this] {
    frameClockCharged_ += frameClockCost_;
    return now() + frameClockCharged_ - frameClockCost_;
  });
  binding_ = std::make_unique<Binding>();
  MediaQueryData m;
  m.size = size;
  m.devicePixelRatio = dpr;
  binding_->setMedia(m);
}

Tester::~Tester() {
  // Awaiters still queued resume while the trees are there, not in a later test's loop.
  loop_->checkpoint();
  // The binding goes while this tester's error handler and frame clock are still installed, so an
  // error raised during teardown is counted below. Both hooks capture `this` and must be replaced
  // before the object ends.
  binding_.reset();
  ErrorReporter::setHandler(previous_);
  FrameClock::install(std::move(previousFrameClock_));
  if (!errors_.empty()) {
    QString all;
    for (auto& e : errors_) all += "[" + e.library + "] " + e.context + ": " + e.message + "\n";
    ADD_FAILURE() << "Errors reached the reporter and were not taken:\n" << all.toStdString();
  }
  Scheduler::instance().resetForTests();
}

// Leaves the list empty, so the destructor fails the test only for errors that arrive after the
// last take.
std::vector<ErrorDetails> Tester::takeErrors() { return std::exchange(errors_, {}); }
// A Duration counts thousandths of the loop's unit: a loop time of 16 becomes 16000 here, and
// pump() divides by 1000 on the way back.
Duration Tester::now() const { return Duration(loop_->now() * 1000); }
void Tester::pumpView(ViewPtr v, Duration d) {
  binding_->attachRootView(std::move(v));
  pump(d);
}

// The first drain lets state changed by queued microtasks reach this frame; the second runs what
// the frame itself queued before the caller looks at the result. A remainder below one loop unit
// is dropped.
void Tester::pump(Duration d) {
  if (d.count() > 0) loop_->advance(d.count() / 1000);
  loop_->checkpoint();
  binding_->drawFrame(now());
  loop_->checkpoint();
}

// The first frame takes no time and is counted, so a tree already at rest returns 1. The timeout
// sums the steps, which must therefore be positive: with 16 ms steps and a 10000 ms limit, an
// endless animation fails after 625 steps and returns 626.
int Tester::pumpAndSettle(Duration step, Duration timeout) {
  int frames = 0;
  Duration spent{0};
  pump();
  ++frames;
  while (Scheduler::instance().hasScheduledFrame()) {
    if (spent >= timeout) {
      ADD_FAILURE() << "pumpAndSettle timed out";
      break;
    }
    pump(step);
    spent += step;
    ++frames;
  }
  return frames;
}

// Changes one field in a copy of the current media data, so that the other settings survive.
void Tester::setSize(Size s) {
  auto m = binding_->media();
  m.size = s;
  binding_->setMedia(m);
}

void Tester::setDevicePixelRatio(double dpr) {
  auto m = binding_->media();
  m.devicePixelRatio = dpr;
  binding_->setMedia(m);
}

// Through the platform dispatcher, so that its observers hear the change as they would from the window.
void Tester::setTextScale(double f) { binding_->platform().setTextScaleFactor(f); }

// Any value other than dark counts as light.
void Tester::setBrightness(MediaQueryData::Brightness b) {
  binding_->platform().setBrightness(b == MediaQueryData::Brightness::dark ? PlatformBrightness::dark
                                                                           : PlatformBrightness::light);
}

void Tester::setDisableAnimations(bool d) {
  auto m = binding_->media();
  m.disableAnimations = d;
  binding_->setMedia(m);
}

QString Tester::dumpElementTree() const { return binding_->rootElement() ? binding_->rootElement()->dumpTree() : QString(); }
QString Tester::dumpRenderTree() const { return binding_->renderView() ? binding_->renderView()->dumpTree() : QString(); }
QString Tester::dumpLayerTree() const { return binding_->rootLayer() ? binding_->rootLayer()->dumpTree() : QString(); }
QString Tester::dumpSemanticsTree() {
  // The first call switches semantics on and draws a frame to build the tree; later calls dump
  // what the last frame left.
  if (!binding_->semantics()) {
    binding_->enableSemantics(true);
    pump();
  }
  return binding_->semantics()->root() ? binding_->semantics()->root()->dumpTree() : QString();
}

// The failure does not stop the test: callers get the first of several matches, or null when there
// is none.
Element* Tester::element(const Finder& f) {
  auto all = f.evaluate(*this);
  if (all.size() != 1) {
    ADD_FAILURE() << "Expected exactly one element for " << f.description.toStdString() << ", found " << all.size();
    return all.empty() ? nullptr : all.front();
  }
  return all.front();
}

RenderBox* Tester::renderBox(const Finder& f) {
  Element* e = element(f);
  return e ? dynamic_cast<RenderBox*>(e->renderObjectBelow()) : nullptr;
}

// Maps the box from its own origin to the root. A rotated box yields its upright bounding
// rectangle, which is larger than the box.
Rect Tester::globalRect(const Finder& f) {
  RenderBox* b = renderBox(f);
  if (!b) return {};
  return Rect::fromQt(b->getTransformTo(nullptr).mapRect(QRectF(0, 0, b->size.width, b->size.height)));
}

// Overwrites the caller's time stamp with the virtual time.
void Tester::dispatchPointer(PointerEvent e) {
  e.timeStamp = now();
  binding_->handlePointerEvent(e);
  loop_->checkpoint();
}

void Tester::sendTablet(const QTabletEvent& e) {
  if (auto pe = pointerEventFromTablet(e)) dispatchPointer(*pe);
}

void TestGesture::down(Offset at) {
  pos_ = at;
  PointerEvent e;
  e.type = PointerEventType::down;
  e.pointer = pointer_;
  e.kind = kind_;
  e.buttons = buttons_;
  e.position = at;
  t_.dispatchPointer(e);
}

void TestGesture::moveTo(Offset at) {
  PointerEvent e;
  e.type = PointerEventType::move;
  e.pointer = pointer_;
  e.kind = kind_;
  e.buttons = buttons_;
  // The delta needs the previous position, so it is taken before `pos_` changes: from (10, 10) to
  // (25, 10) it is (15, 0).
  e.delta = at - pos_;
  e.position = at;
  pos_ = at;
  t_.dispatchPointer(e);
}

// Lifts at the last position and leaves `buttons` at its default, since none is held any more.
void TestGesture::up() {
  PointerEvent e;
  e.type = PointerEventType::up;
  e.pointer = pointer_;
  e.kind = kind_;
  e.position = pos_;
  t_.dispatchPointer(e);
}

void TestGesture::cancel() {
  PointerEvent e;
  e.type = PointerEventType::cancel;
  e.pointer = pointer_;
  e.kind = kind_;
  e.position = pos_;
  t_.dispatchPointer(e);
}

// Every gesture gets a fresh pointer number from 1 up, while hover uses 0. The gesture keeps a
// reference to this tester and must not outlive it.
TestGesture Tester::startGesture(Offset at, PointerDeviceKind kind, int buttons) {
  TestGesture g(*this, nextPointer_++, kind, buttons);
  g.down(at);
  return g;
}

void Tester::tapAt(Offset at, int buttons, PointerDeviceKind kind) {
  auto g = startGesture(at, kind, buttons);
  g.up();
}

void Tester::tap(const Finder& f, int buttons, PointerDeviceKind kind) { tapAt(center(f), buttons, kind); }
void Tester::longPress(const Finder& f, PointerDeviceKind kind) {
  auto g = startGesture(center(f), kind);
  // Timers due within these 600 ms fire, and a frame is drawn, while the pointer is still down.
  pump(ms(600));
  g.up();
}

void Tester::doubleTap(const Finder& f) {
  // Read once, so both taps land on the same spot even if the frame between them moves the widget.
  Offset c = center(f);
  tapAt(c);
  pump(ms(50));
  tapAt(c);
}

void Tester::dragFrom(Offset start, Offset delta, PointerDeviceKind kind, int steps) {
  auto g = startGesture(start, kind);
  for (int i = 1; i <= steps; ++i) {
    loop_->advance(16);
    // Computed from the start rather than summed, so the last move lands on start + delta without
    // rounding drift. Ten steps over 100 pixels move 10 each, 16 ms apart, with no frame drawn
    // between.
    g.moveTo(start + delta * (double(i) / steps));
  }
  g.up();
}

void Tester::drag(const Finder& f, Offset delta, PointerDeviceKind kind, int steps) { dragFrom(center(f), delta, kind, steps); }
void Tester::fling(const Finder& f, Offset delta, double speed, PointerDeviceKind kind) {
  Offset start = center(f);
  auto g = startGesture(start, kind);
  int steps = 10;
  double dist = delta.distance();
  double total = dist / std::max(1.0, speed);  // seconds
  // Spreads the distance over ten equal waits to reach the speed: 500 pixels at 1000 per second
  // take 0.5 s, or 50 ms a step. Waits are whole milliseconds of at least 1, so a very short or
  // fast fling runs slower than asked.
  int64_t stepMs = std::max<int64_t>(1, int64_t(total * 1000 / steps));
  for (int i = 1; i <= steps; ++i) {
    loop_->advance(stepMs);
    g.moveTo(start + delta * (double(i) / steps));
  }
  g.up();
}

void Tester::hover(Offset at) {
  PointerEvent e;
  e.type = PointerEventType::hover;
  e.pointer = 0;
  e.kind = PointerDeviceKind::mouse;
  e.position = at;
  dispatchPointer(e);
}

void Tester::scroll(Offset at, Offset delta) {
  PointerEvent e;
  e.type = PointerEventType::scroll;
  e.kind = PointerDeviceKind::mouse;
  e.position = at;
  e.scrollDelta = delta;
  dispatchPointer(e);
}

// Returns whether the binding handled the key. `text` is the character typed and is not derived
// from `key`.
bool Tester::sendKeyDown(int key, Qt::KeyboardModifiers mods, QString text, bool repeat) {
  KeyEvent e;
  e.type = repeat ? KeyEvent::Type::repeat : KeyEvent::Type::down;
  e.key = key;
  e.modifiers = mods;
  e.character = text;
  e.keypad = mods & Qt::KeypadModifier;
  e.timeStamp = now();
  bool h = binding_->handleKeyEvent(e);
  loop_->checkpoint();
  return h;
}

bool Tester::sendKeyUp(int key, Qt::KeyboardModifiers mods) {
  KeyEvent e;
  e.type = KeyEvent::Type::up;
  e.key = key;
  e.modifiers = mods;
  e.timeStamp = now();
  bool h = binding_->handleKeyEvent(e);
  loop_->checkpoint();
  return h;
}

// Reports the result of the press; that of the release is dropped.
bool Tester::sendKey(int key, Qt::KeyboardModifiers mods, QString text) {
  bool h = sendKeyDown(key, mods, text);
  sendKeyUp(key, mods);
  return h;
}

void Tester::enterText(const Finder& f, const QString& text) {
  tap(f);
  // Lets the focus change from the tap take effect, so that the editable is the proxy's client
  // below.
  pump();
  auto* proxy = TextInputProxy::instance();
  if (!proxy || !proxy->client()) {
    ADD_FAILURE() << "No editable text has focus after tapping " << f.description.toStdString();
    return;
  }
  // Replace the whole value, as a keyboard would after select-all.
  QString current = proxy->client()->currentTextEditingValue().text;
  // The caret goes after the last UTF-16 unit: "abc" gives offset 3.
  proxy->client()->updateEditingValue(TextEditingValue{text, TextSelection::collapsed(int(text.size()))});
  (void)current;
  pump();
}

void Tester::imePreedit(const QString& text, int cursor) {
  auto* proxy = TextInputProxy::instance();
  if (!proxy) return;
  QList<QInputMethodEvent::Attribute> attrs;
  // A negative cursor means the end of the text, so "ka" with -1 puts it at 2. The length of 1
  // marks the cursor as visible.
  attrs << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, cursor < 0 ? int(text.size()) : cursor, 1);
  QInputMethodEvent ev(text, attrs);
  proxy->handleInputMethodEvent(&ev);
  loop_->checkpoint();
}

void Tester::imeCommit(const QString& text, int from, int length) {
  auto* proxy = TextInputProxy::instance();
  if (!proxy) return;
  QInputMethodEvent ev;
  // `from` counts from the start of the preedit, so -1 with length 1 replaces the character before
  // it. The event carries no preedit text of its own.
  ev.setCommitString(text, from, length);
  proxy->handleInputMethodEvent(&ev);
  loop_->checkpoint();
}

}  // namespace tk::test
