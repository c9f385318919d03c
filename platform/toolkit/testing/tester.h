#pragma once
// The headless test binding: frames on a virtual clock, render-to-image and injected input.
#include "platform/toolkit/foundation/error_reporter.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/runtime/runtime.h"
#include <QGuiApplication>
#include <QImage>
#include <QTabletEvent>
#include <QString>
#include <Qt>
#include <functional>
#include <memory>
#include <vector>

namespace tk {
class RenderBox;
}  // namespace tk

namespace tk::test {

// One pointer moved by hand; each step is dispatched at the tester's current time.
class TestGesture {
 public:
  TestGesture(Tester& t, int pointer, PointerDeviceKind kind, int buttons) : t_(t), pointer_(pointer), kind_(kind), buttons_(buttons) {}
  void down(Offset at);
  void moveTo(Offset at);
  void moveBy(Offset d) { moveTo(pos_ + d); }
  void up();
  void cancel();
  Offset position() const { return pos_; }

 private:
  Tester& t_;
  int pointer_;
  PointerDeviceKind kind_;
  int buttons_;
  Offset pos_;
};

// Runs views headless on Qt's offscreen platform over a virtual clock (an rt::TestLoop it owns,
// with the binding): time moves only when a test pumps, microtasks drain after each pump and each
// injected event. One at a time per process; errors that reach the reporter fail the test.
class Tester {
 public:
  explicit Tester(Size size = {800, 600}, double dpr = 1.0);
  ~Tester();
  Binding& binding() { return *binding_; }
  rt::TestLoop& loop() { return *loop_; }

  void pumpView(ViewPtr v, Duration d = Duration(0));
  // Advances the virtual clock by `d` (firing timers and microtasks), then runs one frame.
  void pump(Duration d = Duration(0));
  // Pumps in steps until no frame is scheduled; returns the frames pumped. Fails after `timeout`.
  int pumpAndSettle(Duration step = ms(16), Duration timeout = ms(10000));
  Duration now() const;
  // The frame clock (what a paint's stopwatch reads) runs on the virtual clock; each reading moves
  // it on by `d` more, so a paint that reads it often looks slow (0 by default).
  void setFrameClockCostPerRead(Duration d) { frameClockCost_ = d; }

  void setSize(Size s);
  void setDevicePixelRatio(double dpr);
  void setTextScale(double f);
  void setBrightness(MediaQueryData::Brightness b);
  void setDisableAnimations(bool d);

  QImage renderToImage() const { return binding_->frameImage(); }
  QString dumpElementTree() const;
  QString dumpRenderTree() const;
  QString dumpLayerTree() const;
  QString dumpSemanticsTree();

  Element* element(const Finder& f);  // exactly one
  std::vector<Element*> elements(const Finder& f) { return f.evaluate(*this); }
  bool exists(const Finder& f) { return !f.evaluate(*this).empty(); }
  RenderBox* renderBox(const Finder& f);
  template <class S>
  S* state(const Finder& f) {
    auto* se = dynamic_cast<StatefulElement*>(element(f));
    return se ? dynamic_cast<S*>(se->state()) : nullptr;
  }
  Rect globalRect(const Finder& f);
  Offset center(const Finder& f) { return globalRect(f).center(); }

  // Input.
  void tap(const Finder& f, int buttons = kPrimaryButton, PointerDeviceKind kind = PointerDeviceKind::mouse);
  void tapAt(Offset at, int buttons = kPrimaryButton, PointerDeviceKind kind = PointerDeviceKind::mouse);
  void longPress(const Finder& f, PointerDeviceKind kind = PointerDeviceKind::touch);
  void doubleTap(const Finder& f);
  void drag(const Finder& f, Offset delta, PointerDeviceKind kind = PointerDeviceKind::touch, int steps = 10);
  void dragFrom(Offset start, Offset delta, PointerDeviceKind kind = PointerDeviceKind::touch, int steps = 10);
  void fling(const Finder& f, Offset delta, double speed, PointerDeviceKind kind = PointerDeviceKind::touch);
  void hover(Offset at);
  void scroll(Offset at, Offset delta);
  TestGesture startGesture(Offset at, PointerDeviceKind kind = PointerDeviceKind::mouse, int buttons = kPrimaryButton);
  bool sendKey(int key, Qt::KeyboardModifiers mods = {}, QString text = {});
  bool sendKeyDown(int key, Qt::KeyboardModifiers mods = {}, QString text = {}, bool repeat = false);
  bool sendKeyUp(int key, Qt::KeyboardModifiers mods = {});
  // Text input through the input-method proxy of the focused editable.
  void enterText(const Finder& f, const QString& text);
  void imePreedit(const QString& text, int cursor = -1);
  void imeCommit(const QString& text, int replaceFrom = 0, int replaceLength = 0);
  void dispatchPointer(PointerEvent e);
  // A Qt tablet event, as the window would deliver it.
  void sendTablet(const QTabletEvent& e);

  // Errors that reached the reporter; a test that does not take them fails.
  std::vector<ErrorDetails> takeErrors();

 private:
  friend class TestGesture;
  std::unique_ptr<rt::TestLoop> loop_;
  std::unique_ptr<Binding> binding_;
  std::vector<ErrorDetails> errors_;
  ErrorReporter::Handler previous_;
  int nextPointer_ = 1;
  Duration frameClockCost_{0}, frameClockCharged_{0};
  std::function<Duration()> previousFrameClock_;
};

// A QGuiApplication for test mains (offscreen unless QT_QPA_PLATFORM says otherwise).
QGuiApplication& ensureApplication();

}  // namespace tk::test
