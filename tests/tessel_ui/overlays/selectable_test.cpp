// Selectable text: focus by click but not by Tab, read-only, the selection kept only while the
// plain text stays, and what it reports.
#include "tests/tessel_ui/support/controls_harness.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/leaf_box.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/overlays/selectable.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/widgets/widget_span.h"

#include <functional>

#include <gtest/gtest.h>

using namespace tessel;
using namespace tessel::testing;
using tk::test::Tester;

namespace {
tk::ViewPtr view(std::shared_ptr<SelectableText> s) { return kitPage(tk::mk<tk::SizedBox>(260, -1, std::move(s))); }
tk::TextEditingController* controllerOf(Tester& t) {
  return static_cast<const tk::EditableText&>(t.element(tk::test::byType<tk::EditableText>())->view()).controller;
}
bool focused(Tester& t) {
  return static_cast<const tk::EditableText&>(t.element(tk::test::byType<tk::EditableText>())->view()).focusNode->hasFocus();
}
}  // namespace

TEST(SelectableText, AClickFocusesItTabPassesItAndTypingChangesNothing) {
  Tester t({300, 120});
  t.pumpView(view(tk::mk<SelectableText>("Core exited with code 3")));
  t.sendKey(Qt::Key_Tab);
  t.pumpAndSettle();
  EXPECT_FALSE(focused(t));
  t.tap(tk::test::byType<tk::EditableText>());
  t.pumpAndSettle();
  EXPECT_TRUE(focused(t));
  t.sendKey(Qt::Key_A, {}, "a");
  t.pumpAndSettle();
  EXPECT_EQ(controllerOf(t)->text(), "Core exited with code 3");
}

// A long text in a short box stays put under the wheel: the list around it scrolls instead.
TEST(SelectableText, ALongTextNeverScrollsInsideItself) {
  QStringList lines;
  for (int i = 1; i <= 20; ++i) lines << QString("line %1").arg(i);
  auto text = tk::mk<SelectableText>(lines.join('\n'));
  auto list = tk::ListView::children(tk::Views{tk::mk<tk::SizedBox>(260, 80, text), tk::mk<tk::SizedBox>(260, 400)});
  Tester t({300, 120});
  t.pumpView(kitPage(list));
  auto* box = dynamic_cast<tk::RenderEditable*>(t.element(tk::test::byType<tk::LeafBox<tk::RenderEditable>>())->findRenderObject());
  ASSERT_NE(box, nullptr);
  const tk::Rect before = t.globalRect(tk::test::byType<tk::EditableText>());
  t.scroll(before.center(), {0, 40});
  t.pumpAndSettle();
  EXPECT_EQ(box->scrollOffset(), 0);
  EXPECT_LT(t.globalRect(tk::test::byType<tk::EditableText>()).top, before.top - 20) << "the list scrolled";
  const auto& editor = static_cast<const tk::EditableText&>(t.element(tk::test::byType<tk::EditableText>())->view());
  EXPECT_FALSE(editor.configuration.autocorrect);
}

TEST(SelectableText, TheSelectionStaysWhileThePlainTextDoes) {
  Tester t({300, 120});
  t.pumpView(view(tk::mk<SelectableText>("payload")));
  controllerOf(t)->setSelection(tk::TextSelection::range(0, 3));
  auto styled = tk::mk<SelectableText>("");
  styled->textSpan = tk::TextSpan("payload", tk::TextStyle{});
  t.pumpView(view(styled));
  EXPECT_EQ(controllerOf(t)->value().selection.extentOffset, 3);
  t.pumpView(view(tk::mk<SelectableText>("other")));
  EXPECT_EQ(controllerOf(t)->text(), "other");
  EXPECT_EQ(controllerOf(t)->value().selection.baseOffset, -1);
}

namespace {

tk::RenderEditable* editableOf(Tester& t) {
  std::function<tk::RenderEditable*(tk::RenderObject*)> find = [&](tk::RenderObject* o) -> tk::RenderEditable* {
    if (auto* e = dynamic_cast<tk::RenderEditable*>(o)) return e;
    tk::RenderEditable* found = nullptr;
    o->visitChildren([&](tk::RenderObject* c) { if (!found) found = find(c); });
    return found;
  };
  return find(t.element(tk::test::byType<SelectableText>())->findRenderObject());
}

// The global rectangle of the characters [from, to) of the selectable text.
tk::Rect charsRect(Tester& t, int from, int to) {
  tk::RenderEditable* e = editableOf(t);
  auto boxes = e->painter().getBoxesForRange(from, to);
  tk::Rect r = boxes.front().rect;
  for (const auto& b : boxes) r = r.expandToInclude(b.rect);
  const tk::Offset o = e->localToGlobal({});
  return r.shift(o);
}

}  // namespace

// "See the guide for details": the link opens on a tap and on Enter with the caret in it; a tap
// on plain text, a drag over the link and Enter outside it open nothing.
TEST(SelectableTextLinks, ATapOrEnterInTheLinkOpensIt) {
  int opened = 0;
  tk::TextSpan span("See ");
  tk::TextSpan link("the guide");
  link.style.decoration = tk::TextDecoration::underline;
  link.onTap = [&opened] { ++opened; };
  span.children = {link, tk::TextSpan(" for details")};
  auto s = tk::mk<SelectableText>("");
  s->textSpan = span;
  Tester t({300, 120});
  t.pumpView(view(s));
  const tk::Rect guide = charsRect(t, 4, 13);
  t.tapAt(guide.center());
  t.pumpAndSettle();
  EXPECT_EQ(opened, 1);
  t.tapAt(charsRect(t, 0, 3).center());
  t.pumpAndSettle();
  EXPECT_EQ(opened, 1);
  // A drag from the link selects instead.
  auto g = t.startGesture(guide.center());
  t.pump(tk::ms(50));
  g.moveBy({60, 0});
  t.pump(tk::ms(50));
  g.up();
  t.pumpAndSettle();
  EXPECT_EQ(opened, 1);
  // Enter with the caret inside the link, and outside it.
  controllerOf(t)->setSelection(tk::TextSelection::collapsed(7));
  t.sendKey(Qt::Key_Return);
  t.pumpAndSettle();
  EXPECT_EQ(opened, 2);
  controllerOf(t)->setSelection(tk::TextSelection::collapsed(18));
  t.sendKey(Qt::Key_Return);
  t.pumpAndSettle();
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(controllerOf(t)->text(), "See the guide for details");
}

// An inline view takes its room in the line, between the texts around it, and draws there.
TEST(SelectableTextInline, InlineViewsTakeTheirPlaceInTheLineAndDraw) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const Color mark{1, 0.9, 0.1, 0.1};
    tk::TextSpan span("Status ");
    span.children = {tk::widgetSpan(tk::mk<tk::SizedBox>(30, 14, tk::mk<tk::ColoredBox>(mark)), tk::PlaceholderAlignment::middle),
                     tk::TextSpan(" ready")};
    auto s = tk::mk<SelectableText>("");
    s->textSpan = span;
    Tester t({300, 120});
    t.pumpView(kitPage(tk::mk<tk::SizedBox>(260, -1, s), b));
    t.pump();
    const QImage img = t.renderToImage();
    img.save(galleryDir() + QString("/selectable-inline-%1.png").arg(b == Brightness::dark ? "dark" : "light"));
    const tk::Rect before = charsRect(t, 0, 6), after = charsRect(t, 9, 14);
    // The box sits between "Status" and "ready", at least its width apart, centred on the line.
    EXPECT_GE(after.left - before.right, 30);
    const tk::Offset centre{(before.right + after.left) / 2, before.center().dy};
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, centre), mark, 0.02));
    EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(img, {after.right + 20, centre.dy}), mark, 0.2));
    // The plain text holds one character for it.
    EXPECT_EQ(controllerOf(t)->text(), QString("Status ") + QChar(0xFFFC) + " ready");
  }
}

// A selectable text takes the style of the surface around it, with its own style merged over
// it, never the root's fallback look.
TEST(SelectableTextStyle, TakesTheSurroundingTextStyleUnderItsOwn) {
  tk::TextStyle surface;
  surface.fontSize = 21;
  surface.fontWeight = 600;
  struct Case {
    std::optional<double> ownSize;
    double size;
  };
  for (const Case& c : {Case{std::nullopt, 21}, Case{13.0, 13}}) {
    auto s = tk::mk<SelectableText>("Cannot encode");
    if (c.ownSize) s->style.fontSize = *c.ownSize;
    Tester t({300, 120});
    t.pumpView(kitPage(tk::mk<tk::DefaultTextStyle>(surface, tk::mk<tk::SizedBox>(260, -1, s))));
    const tk::TextStyle& drawn = editableOf(t)->painter().text().style;
    EXPECT_EQ(drawn.fontSize, c.size);
    EXPECT_EQ(drawn.fontWeight, 600);
  }
}
