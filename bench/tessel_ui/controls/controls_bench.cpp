// The kit's controls at 1280 x 720 in software rendering: a keystroke in a 1,000-character field
// to its frame (aim under 2 ms), a frame of the tonal group's hover mark gliding and of a switch
// thumb being dragged (each under 1 ms).
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/controls/switch.h"
#include "tessel_ui/controls/tonal_button.h"
#include "tessel_ui/overlays/text_field.h"
#include "tessel_ui/theme/theme.h"
#include <benchmark/benchmark.h>

using namespace tk;
using namespace tessel;

namespace {

// Centring keeps the child from filling the 1280 x 720 view, and the font family is set by hand so
// that text costs do not hang on the theme's default.
ViewPtr onPage(ViewPtr child) {
  ThemeDataOptions o;
  o.fontFamily = "DejaVu Sans";
  return mk<Theme>(ThemeData::create(o), mk<ColoredBox>(colors::white, mk<Center>(std::move(child))));
}

void keystrokeInLongField(benchmark::State& state) {
  // Declared ahead of the tester so that it is destroyed after it: the mounted field is given a
  // pointer to this controller.
  TextEditingController c(QString(1000, QChar('a')));
  test::Tester t({1280, 720}, double(state.range(0)));
  auto f = mk<TextField>(&c);
  f->decoration = InputDecoration{};
  f->maxLines = 6;
  // Keys are sent without a tap first, so the field has to take the focus by itself.
  f->autofocus = true;
  t.pumpView(onPage(mk<SizedBox>(600, -1, f)));
  t.pump(ms(16));
  // Typing and deleting take turns, so the text swings between 1,000 and 1,001 characters instead
  // of growing with the number of iterations.
  bool add = true;
  for (auto _ : state) {
    if (add) t.sendKey(Qt::Key_B, {}, "b");
    else t.sendKey(Qt::Key_Backspace);
    add = !add;
    t.pump(ms(16));
  }
}
BENCHMARK(keystrokeInLongField)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void hoverMarkFrame(benchmark::State& state) {
  test::Tester t({1280, 720}, double(state.range(0)));
  Views buttons;
  for (int i = 0; i < 4; ++i) buttons.push_back(mk<TonalButton>(TonalButtonSize::bar, "Item " + QString::number(i), [] {}));
  t.pumpView(onPage(mk<TonalButtonGroup>(TonalButtonSize::bar, buttons)));
  const Rect group = t.globalRect(test::byType<TonalButtonGroup>());
  double x = group.left + 10;
  for (auto _ : state) {
    x += 9;
    // Wrapping keeps the pointer 10 px inside the group. For a group from 400 to 800, hovers run
    // 419, 428 and so on to 788; the next step, 797, is past 790 and goes back to 410.
    if (x > group.right - 10) x = group.left + 10;
    t.hover({x, group.center().dy});
    t.pump(ms(16));
  }
}
BENCHMARK(hoverMarkFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void switchDragFrame(benchmark::State& state) {
  test::Tester t({1280, 720}, double(state.range(0)));
  bool value = false;
  auto s = mk<Switch>(value);
  s->onChanged = [&value](bool v) { value = v; };
  t.pumpView(onPage(s));
  const Rect box = t.globalRect(test::byType<Switch>());
  auto g = t.startGesture(box.center(), PointerDeviceKind::touch);
  t.pump(ms(16));
  double dx = 2;
  double at = box.center().dx;
  for (auto _ : state) {
    at += dx;
    // The turn takes effect one frame later: with the right edge at 52, a step from 52 to 54 is
    // still sent, and the next frame returns to 52.
    if (at > box.right || at < box.left) dx = -dx;
    g.moveTo({at, box.center().dy});
    t.pump(ms(16));
  }
  // One touch is held through the whole loop, so neither the press nor this release is timed.
  g.up();
}
BENCHMARK(switchDragFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
