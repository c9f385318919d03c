// The text field: obscured entry, autofill, the counter and length limit, enabled state, pictures.
#include "tests/tessel_ui/support/controls_harness.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/leaf_box.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/overlay.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/overlays/text_field.h"
#include "tessel_ui/overlays/text_form_field.h"
#include "tessel_ui/surfaces/elastic_press.h"
#include "tessel_ui/surfaces/surface.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/mouse_region.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/transform.h"
#include "platform/toolkit/widgets/binding.h"
#include "tessel_ui/surfaces/liquid_glass_host.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "platform/toolkit/widgets/page_view.h"
#include "platform/toolkit/widgets/align.h"
#include <gtest/gtest.h>
#include <cmath>
#include <set>

using namespace tessel;
using namespace tessel::testing;
using tk::test::Tester;

namespace {
tk::ViewPtr framed(tk::ViewPtr field) {
  return tk::mk<tk::Padding>(tk::EdgeInsets{10, 10, 0, 0}, tk::mk<tk::SizedBox>(260, -1, std::move(field)));
}
std::shared_ptr<TextField> fieldOf(tk::TextEditingController& c, std::optional<InputDecoration> d = InputDecoration{}) {
  auto f = tk::mk<TextField>(&c);
  f->decoration = d;
  return f;
}
tk::SemanticsNode* fieldNode(Tester& t) {
  return findNode(t.binding().semantics()->root(), [](const tk::SemanticsConfiguration& c) { return c.isTextField; });
}
QString fieldNodeValue(Tester& t) {
  t.binding().enableSemantics(true);
  t.pump();
  tk::SemanticsNode* n = fieldNode(t);
  return n ? n->config.value : QString("<none>");
}

// Pumps the field above 600 pixels of space in a scroll view that `outer` drives, and gives the
// field's editable box.
tk::RenderEditable* pumpAboveSpace(Tester& t, tk::ScrollController& outer, tk::ViewPtr field) {
  auto view = tk::mk<tk::CustomScrollView>(
      tk::Views{tk::mk<tk::SliverToBoxAdapter>(framed(std::move(field))), tk::mk<tk::SliverToBoxAdapter>(tk::mk<tk::SizedBox>(-1, 600))});
  view->controller = &outer;
  t.pumpView(kitPage(view));
  return dynamic_cast<tk::RenderEditable*>(t.element(tk::test::byType<tk::LeafBox<tk::RenderEditable>>())->findRenderObject());
}

}  // namespace

TEST(TextField, ItsNodeKeepsItsNameWhenFilledAndTakesTextFromAssistiveTechnology) {
  struct Case {
    std::optional<QString> semanticLabel;
    bool obscured;
    QString name, hint;
  };
  for (const Case& k : {Case{"Email", false, "Email", "you@example.com"}, Case{std::nullopt, false, "you@example.com", ""},
                        Case{"Password", true, "Password", "you@example.com"}}) {
    tk::TextEditingController c;
    Tester t({300, 120});
    t.binding().enableSemantics(true);
    InputDecoration d;
    d.hintText = "you@example.com";
    d.semanticLabel = k.semanticLabel;
    auto f = fieldOf(c, d);
    f->obscureText = k.obscured;
    t.pumpView(kitPage(framed(f)));
    for (const QString& text : {QString(), QString("abc")}) {
      c.setText(text);
      t.pumpAndSettle();
      auto* node = fieldNode(t);
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(node->config.label, k.name) << text.toStdString();
      EXPECT_EQ(node->config.hint, k.hint);
      EXPECT_EQ(node->config.value, k.obscured ? QString() : text);
    }
    ASSERT_TRUE(fieldNode(t)->config.onSetText);
    fieldNode(t)->config.onSetText("me@example.org");
    EXPECT_EQ(c.text(), "me@example.org");
    // The focus reaches the node.
    EXPECT_FALSE(fieldNode(t)->config.isFocused);
    t.tap(tk::test::byType<tk::EditableText>());
    t.pump();
    EXPECT_TRUE(fieldNode(t)->config.isFocused);
  }
}

TEST(TextField, AnObscuredFieldKeepsItsTextToItself) {
  for (bool obscured : {false, true}) {
    tk::TextEditingController c("s3cr\u00e9t");
    Tester t({300, 120});
    t.binding().enableSemantics(true);
    std::set<tk::ContextMenuItem::Type> offered;
    auto f = fieldOf(c);
    f->obscureText = obscured;
    f->autofillHints = QStringList{"password"};
    f->contextMenuBuilder = [&](tk::BuildContext&, const tk::EditableMenuRequest& r) {
      for (auto& i : r.items) offered.insert(i.type);
      return tk::mk<tk::SizedBox>(0, 0);
    };
    // The field's menu goes into the overlay.
    tk::ViewPtr page = kitPage(framed(f));
    t.pumpView(tk::mk<tk::Overlay>(std::vector<tk::OverlayEntryPtr>{std::make_shared<tk::OverlayEntry>([page](tk::BuildContext&) { return page; })}));
    t.tap(tk::test::byType<tk::EditableText>());
    c.setSelection(tk::TextSelection{0, 6});
    t.pump();
    t.tapAt(t.center(tk::test::byType<tk::EditableText>()), tk::kSecondaryButton);
    t.pump();
    EXPECT_EQ(offered.count(tk::ContextMenuItem::Type::cut), obscured ? 0u : 1u) << obscured;
    EXPECT_EQ(offered.count(tk::ContextMenuItem::Type::copy), obscured ? 0u : 1u) << obscured;
    EXPECT_EQ(offered.count(tk::ContextMenuItem::Type::selectAll), 1u) << obscured;
    auto* node = fieldNode(t);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->config.isObscured, obscured);
    EXPECT_EQ(node->config.value.isEmpty(), obscured) << node->config.value.toStdString();
    EXPECT_EQ(node->config.currentValueLength, 6);
    AutofillConfiguration a = f->autofillConfiguration();
    EXPECT_TRUE(a.enabled);
    EXPECT_EQ(a.hints, QStringList{"password"});
    EXPECT_EQ(a.currentValue.has_value(), !obscured);
  }
  tk::TextEditingController c("x");
  auto f = fieldOf(c);
  f->autofillHints.reset();
  EXPECT_FALSE(f->autofillConfiguration().enabled);
}

TEST(TextField, CountersByTable) {
  struct Case {
    const char* name;
    QString text;
    std::optional<int> maxLength;
    int builder;  // 0: none; 1: builds "left N"; 2: builds nothing
    QString shown;  // empty: no counter
  };
  // A builder is told the lengths, but what it builds is not shown: a field given one has no counter.
  const Case cases[] = {
      {"limit, empty", "", 64, 0, "0/64"},
      {"limit counts characters", "a\U0001F600b", 64, 0, "3/64"},
      {"no limit value", "abc", -1, 0, "3"},
      {"no limit", "abc", std::nullopt, 0, ""},
      {"a built counter is not shown", "abc", 10, 1, ""},
      {"a builder returning nothing hides it", "abc", 10, 2, ""},
  };
  for (const auto& k : cases) {
    tk::TextEditingController c(k.text);
    Tester t({300, 140});
    auto f = fieldOf(c);
    f->maxLength = k.maxLength;
    std::optional<std::pair<int, std::optional<int>>> told;
    if (k.builder)
      f->buildCounter = [b = k.builder, &told](tk::BuildContext&, int n, std::optional<int> max, bool) -> tk::ViewPtr {
        told = std::pair{n, max};
        if (b == 2) return nullptr;
        return tk::mk<tk::Text>(QString("left %1").arg(*max - n));
      };
    t.pumpView(kitPage(framed(f)));
    for (const QString& s : {QString("0/64"), QString("3/64"), QString("3"), QString("left 7"), QString("3/10")})
      EXPECT_EQ(t.exists(tk::test::byText(s)), s == k.shown) << k.name << " " << s.toStdString();
    if (k.builder) {
      ASSERT_TRUE(told) << k.name;
      EXPECT_EQ(told->first, 3);
      EXPECT_EQ(told->second, k.maxLength);
    }
  }
}

// Text set beyond the limit turns the frame and the kit's own counter to the error colour; a
// field with its own counter or a counter builder keeps its decoration as given.
TEST(TextField, TextBeyondTheLimitShowsTheErrorStateWithTheKitsCounter) {
  struct Case {
    const char* name;
    int counter;  // 0: the kit's; 1: the field's counter text; 2: a counter builder
    bool error;
  };
  for (const Case& k : {Case{"the kit's counter", 0, true}, Case{"own counter text", 1, false}, Case{"a counter builder", 2, false}}) {
    SCOPED_TRACE(k.name);
    tk::TextEditingController c("abcdef");
    Tester t({300, 140});
    auto f = fieldOf(c);
    f->maxLength = 4;
    if (k.counter == 1) f->decoration->counterText = QString();
    if (k.counter == 2) f->buildCounter = [](tk::BuildContext&, int, std::optional<int>, bool) -> tk::ViewPtr { return nullptr; };
    t.pumpView(kitPage(framed(f)));
    const ColorScheme& s = *pinnedTheme(Brightness::light)->colorScheme();
    QImage img = t.renderToImage();
    saveToGallery(img, QString("text_field_over_limit_%1").arg(k.counter));
    // The outline at the field's left edge is the error colour, the counter too, and only then.
    EXPECT_EQ(tk::test::fractionMatching(img, tk::Rect{10, 30, 11, 40}, s.error, 0.1) > 0.5, k.error);
    const tk::Text* counter = nullptr;
    for (auto* e : t.elements(tk::test::byType<tk::Text>()))
      if (auto* v = dynamic_cast<const tk::Text*>(&e->view()); v && v->data == "6/4") counter = v;
    EXPECT_EQ(counter != nullptr, k.counter == 0);
    if (counter) {
      EXPECT_EQ(counter->style.color, s.error);
    }
    // Typing cannot add to it.
    t.tap(tk::test::byType<tk::EditableText>());
    t.enterText(tk::test::byType<tk::EditableText>(), "abcdefgh");
    t.pump();
    EXPECT_LE(graphemeLength(c.text()), 6);
  }
}

// The editor cuts its text at its bounds with a hard edge unless told otherwise: without a clip
// a long line paints on past the editor's end into the frame's padding.
TEST(TextField, TheEditorsClipFollowsTheField) {
  for (tk::Clip clip : {tk::Clip::hardEdge, tk::Clip::none}) {
    SCOPED_TRACE(int(clip));
    tk::TextEditingController c(QString(60, 'W'));
    Tester t({300, 140});
    auto f = fieldOf(c);
    f->clipBehavior = clip;
    t.pumpView(kitPage(framed(f)));
    const tk::Rect editor = t.globalRect(tk::test::byType<tk::EditableText>());
    const QImage img = t.renderToImage();
    // Just past the editor's end, inside the frame: the text's ink only without a clip.
    const tk::Rect past = tk::Rect::fromLTWH(editor.right + 1, editor.top, 3, editor.height());
    const double ink = 1 - tk::test::fractionMatching(img, past, tk::test::pixelAt(img, {editor.right + 2, editor.top - 4}), 0.1);
    if (clip == tk::Clip::none) {
      EXPECT_GT(ink, 0.1) << "the text stops at the editor's end";
    } else {
      EXPECT_LT(ink, 0.02) << "the text runs past the editor's end";
    }
  }
}

TEST(TextField, EnabledFollowsTheFieldThenTheDecoration) {
  struct Case {
    std::optional<bool> field;
    bool decoration, enabled;
  };
  for (const Case& k : {Case{std::nullopt, false, false}, Case{true, false, true}, Case{std::nullopt, true, true},
                        Case{false, true, false}}) {
    tk::TextEditingController c("abc");
    Tester t({300, 120});
    t.binding().enableSemantics(true);
    InputDecoration d;
    d.enabled = k.decoration;
    auto f = fieldOf(c, d);
    f->enabled = k.field;
    t.pumpView(kitPage(framed(f)));
    EXPECT_EQ(f->isEnabled(), k.enabled);
    EXPECT_EQ(fieldNode(t)->config.isEnabled, k.enabled);
    t.tap(tk::test::byType<tk::EditableText>());
    t.pump();
    t.sendKey(Qt::Key_X, {}, "x");
    t.pump();
    EXPECT_EQ(c.text() != "abc", k.enabled) << c.text().toStdString();
  }
}

TEST(TextField, PicturesOfItsStates) {
  struct Case {
    const char* name;
    Brightness b;
    QString text;
    bool focus, enabled;
    std::optional<QString> error;
  };
  const Case cases[] = {
      {"text_field_hint_light", Brightness::light, "", false, true, {}},
      {"text_field_focused_light", Brightness::light, "proxy.example", true, true, {}},
      {"text_field_error_dark", Brightness::dark, "bad", false, true, QString("Not a host name")},
      {"text_field_disabled", Brightness::light, "fixed", false, false, {}},
  };
  for (const auto& k : cases) {
    tk::TextEditingController c(k.text);
    Tester t({300, 120});
    InputDecoration d;
    d.hintText = "Server";
    d.errorText = k.error;
    d.enabled = k.enabled;
    t.pumpView(kitPage(framed(fieldOf(c, d)), k.b));
    if (k.focus) {
      t.tap(tk::test::byType<tk::EditableText>());
      t.pumpAndSettle();
    }
    QImage img = t.renderToImage();
    saveToGallery(img, k.name);
    const ColorScheme& s = *pinnedTheme(k.b)->colorScheme();
    InputOutline o = inputOutlineFor(s, k.enabled, k.focus, false, k.error.has_value());
    Color page = pageSurfaceColorOf(s);
    Color line = Color::lerp(page.withOpacity(1), o.color.withOpacity(1), o.color.a);
    EXPECT_GT(tk::test::fractionMatching(img, tk::Rect{10, 30, 10 + o.width, 40}, line, 0.08), 0.5) << k.name;
    // The hint shows only while empty; with text it stays in place, transparent.
    bool hintShown = t.exists(tk::test::byText("Server"));
    for (auto* e : t.elements(tk::test::ancestor(tk::test::byText("Server"), tk::test::byType<tk::Opacity>())))
      if (static_cast<const tk::Opacity&>(e->view()).opacity < 0.5) hintShown = false;
    EXPECT_EQ(hintShown, k.text.isEmpty()) << k.name;
    if (k.error) {
      EXPECT_TRUE(t.exists(tk::test::byText(*k.error)));
    }
  }
}

TEST(TextField, AccessibilityTapAndFocusActionsByState) {
  struct Case {
    const char* name;
    bool readOnly, enabled;
    bool tap, focusAction;
  };
  const Case cases[] = {
      {"editable", false, true, true, true},
      {"read-only", true, true, false, true},
      {"disabled", false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tk::TextEditingController ctl("hello");
    ctl.setSelection(tk::TextSelection{-1, -1});
    Tester t({300, 120});
    t.binding().enableSemantics(true);
    auto f = fieldOf(ctl);
    f->readOnly = c.readOnly;
    f->enabled = c.enabled;
    t.pumpView(kitPage(framed(f)));
    auto* node = fieldNode(t);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->config.actions.count(tk::SemanticsAction::tap), c.tap ? 1u : 0u);
    EXPECT_EQ(node->config.actions.count(tk::SemanticsAction::focus), c.focusAction ? 1u : 0u);
    if (c.tap && c.enabled) {
      node->config.actions.at(tk::SemanticsAction::tap)();
      t.pump();
      EXPECT_EQ(ctl.value().selection.baseOffset, 5) << "an invalid selection collapses at the end";
      EXPECT_NE(tk::FocusManager::instance().primaryFocus(), nullptr) << "and the field takes focus";
    }
    if (c.focusAction) {
      tk::FocusManager::instance().primaryFocus() ? tk::FocusManager::instance().primaryFocus()->unfocus() : void();
      t.pump();
      node = fieldNode(t);
      node->config.actions.at(tk::SemanticsAction::focus)();
      t.pump();
      EXPECT_NE(tk::FocusManager::instance().primaryFocus(), nullptr) << "focused";
    }
  }
}

// Dark pixels of the field's text area.
int inkIn(const QImage& img, const tk::Rect& r, double* firstInk = nullptr) {
  int n = 0;
  for (int x = int(r.left); x < int(r.right); ++x)
    for (int y = int(r.top); y < int(r.bottom); ++y)
      if (tk::test::pixelAt(img, {double(x), double(y)}).r < 0.5) {
        if (firstInk && *firstInk < 0) *firstInk = x;
        ++n;
      }
  return n;
}

TEST(TextField, AlignmentAndAHiddenCaret) {
  std::optional<int> withCaret;
  for (auto [centred, caret] : {std::pair{false, true}, {false, false}, {true, false}}) {
    SCOPED_TRACE(std::to_string(centred) + std::to_string(caret));
    tk::TextEditingController ctl("ab");
    Tester t({300, 120});
    auto f = fieldOf(ctl, std::nullopt);
    f->textAlign = centred ? tk::TextAlign::center : tk::TextAlign::start;
    if (!caret) f->showCursor = false;
    f->autofocus = true;
    t.pumpView(kitPage(framed(f)));
    t.pump(tk::ms(100));
    const tk::Rect field = t.globalRect(tk::test::byType<tk::EditableText>());
    double firstInk = -1;
    const int ink = inkIn(t.renderToImage(), field, &firstInk);
    ASSERT_GE(firstInk, 0);
    if (centred) {
      EXPECT_GT(firstInk, field.center().dx - 30) << "centred text starts near the middle";
    } else {
      EXPECT_LT(firstInk, field.left + 10);
    }
    if (caret) {
      withCaret = ink;
    } else if (!centred) {
      EXPECT_LT(ink, *withCaret) << "the caret is hidden";
    }
  }
}

TEST(TextField, EveryKeyTypedAfterATapArrives) {
  for (int kind : {0, 1, 2, 3, 4, 5}) {
    SCOPED_TRACE(kind);
    tk::TextEditingController c;
    Tester t({300, 120});
    tk::ViewPtr f;
    if (kind < 2) {
      f = fieldOf(c, kind == 1 ? std::optional<InputDecoration>(InputDecoration{}) : std::nullopt);
    } else if (kind == 5) {
      // The prefix and suffix fade in with the first key.
      InputDecoration d;
      d.prefixText = QString("https://");
      d.suffixText = QString("ms");
      f = fieldOf(c, d);
    } else {
      InputDecoration d;
      d.hintText = QString("Please input password");  // the hint goes with the first key
      auto ff = tk::mk<TextFormField>(d);
      ff->controller = &c;
      ff->obscureText = kind >= 3;
      f = ff;
      if (kind == 4) {
        // A password field with its eye beside it, out of the focus order.
        auto eye = tk::mk<IconButton>(tk::mk<tk::SizedBox>(20, 20), [] {});
        eye->tooltip = QString("Show");
        f = tk::mk<tk::Stack>(tk::Views{ff, tk::Positioned(tk::PositionedArgs{{}, 0, 4, {}, {}, 48}, tk::mk<tk::ExcludeFocus>(eye))});
      }
    }
    t.pumpView(kitPage(framed(f)));
    t.tap(tk::test::byType<tk::EditableText>());
    t.pump();
    for (const QString& ch : {QString("a"), QString("b"), QString("c")}) {
      t.sendKey(Qt::Key_A + (ch[0].unicode() - 'a'), {}, ch);
      t.pump();
    }
    EXPECT_EQ(c.text(), "abc");
  }
}

// A field of several lines scrolls under the wheel and shows a bar while its text overflows; one
// line shows none, and the wheel then scrolls the view around it.
TEST(TextField, MultiLineFieldsScrollWithTheWheelAndShowTheirBar) {
  for (bool multi : {true, false}) {
    SCOPED_TRACE(multi);
    QStringList lines;
    for (int i = 1; i <= 12; ++i) lines << QString("line %1").arg(i);
    tk::TextEditingController c(multi ? lines.join('\n') : lines.join(' '));
    c.setSelection(tk::TextSelection::collapsed(0));
    Tester t({300, 200});
    auto f = fieldOf(c);
    f->maxLines = multi ? std::optional<int>(3) : std::optional<int>(1);
    t.pumpView(kitPage(framed(f)));
    auto* box = dynamic_cast<tk::RenderEditable*>(t.element(tk::test::byType<tk::LeafBox<tk::RenderEditable>>())->findRenderObject());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->scrollOffset(), 0);
    const tk::Rect field = t.globalRect(tk::test::byType<tk::EditableText>());
    const ColorScheme& s = *pinnedTheme(Brightness::light)->colorScheme();
    const Color thumb = Color::lerp(pageSurfaceColorOf(s).withOpacity(1), s.onSurface.withOpacity(1), 0.25);
    const tk::Rect bar{field.right - 6, field.top, field.right, field.bottom};
    QImage before = t.renderToImage();
    saveToGallery(before, multi ? "text_field_multiline_top" : "text_field_single_line");
    EXPECT_EQ(tk::test::fractionMatching(before, bar, thumb, 0.06) > 0.1, multi);
    t.scroll(field.center(), {0, 40});
    t.pump();
    if (multi) {
      EXPECT_NEAR(box->scrollOffset(), 40, 0.5);
      // Far past the end it stops at the last line.
      t.scroll(field.center(), {0, 2000});
      t.pump();
      EXPECT_NEAR(box->scrollOffset(), box->maxScrollOffset(), 0.5);
      EXPECT_GT(box->maxScrollOffset(), 100);
      saveToGallery(t.renderToImage(), "text_field_multiline_end");
    } else {
      EXPECT_EQ(box->scrollOffset(), 0);
    }
  }
}

// The field's scroll physics decide whether the wheel moves its text: by default and with
// always-scrolling physics the field takes the wheel; physics that never scroll leave it to the
// view around the field, as the selectable text does.
TEST(TextField, ItsScrollPhysicsDecideWhoTakesTheWheel) {
  struct Case {
    const char* name;
    tk::PhysicsPtr physics;
    bool fieldScrolls;
  } cases[] = {{"none", nullptr, true}, {"always", tk::alwaysScrollablePhysics(), true}, {"never", tk::neverScrollablePhysics(), false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    QStringList lines;
    for (int i = 1; i <= 12; ++i) lines << QString("line %1").arg(i);
    tk::TextEditingController c(lines.join('\n'));
    c.setSelection(tk::TextSelection::collapsed(0));
    // The outer controller outlives the tester, which lets go of its views when it goes.
    tk::ScrollController outer;
    Tester t({300, 200});
    auto f = fieldOf(c);
    f->maxLines = 3;
    f->scrollPhysics = k.physics;
    auto* box = pumpAboveSpace(t, outer, f);
    ASSERT_NE(box, nullptr);
    ASSERT_GT(box->maxScrollOffset(), 40);
    t.scroll(t.globalRect(tk::test::byType<tk::EditableText>()).center(), {0, 40});
    t.pump();
    EXPECT_NEAR(box->scrollOffset(), k.fieldScrolls ? 40 : 0, 0.5);
    EXPECT_NEAR(outer.offset(), k.fieldScrolls ? 0 : 40, 0.5);
  }
}

// A finger, a pen or an unknown pointer dragged over a field whose text runs past its lines moves
// that text (a single line sideways), from the first contact on unless the field starts its drags
// after the slop; the view around stays. The mouse's drag selects instead. Over a field whose text
// all shows, the drag is the view's.
TEST(TextField, TouchAndPenDragsScrollItsTextWhereTheMouseSelects) {
  using K = tk::PointerDeviceKind;
  using B = tk::DragStartBehavior;
  constexpr double kDrag = 40, kSteps = 10;
  // Where a drag of `kind` starting after the slop begins: the first step past the slop.
  auto acceptedAt = [&](K kind) { return std::floor(tk::touchSlopFor(kind) / (kDrag / kSteps) + 1) * (kDrag / kSteps); };
  struct Case {
    const char* name;
    K kind;
    B start;
    int lines;     // of text, in a field of three lines; 0: one long line in a field of one
    double field;  // the field's offset after the drag
    int outer;     // the view around: 0 stays, 1 moves at least the drag (and may fling on)
    bool selects;
  } cases[] = {
      {"mouse", K::mouse, B::start, 12, 0, 0, true},
      {"touch", K::touch, B::start, 12, kDrag, 0, false},
      {"stylus", K::stylus, B::start, 12, kDrag, 0, false},
      {"inverted stylus", K::invertedStylus, B::start, 12, kDrag, 0, false},
      {"unknown", K::unknown, B::start, 12, kDrag, 0, false},
      {"touch, after the slop", K::touch, B::slop, 12, kDrag - acceptedAt(K::touch), 0, false},
      {"touch, the text all shows", K::touch, B::start, 2, 0, 1, false},
      {"touch, one line sideways", K::touch, B::start, 0, kDrag, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const bool oneLine = k.lines == 0;
    QStringList lines;
    for (int i = 1; i <= (oneLine ? 12 : k.lines); ++i) lines << QString("line %1").arg(i);
    tk::TextEditingController c(lines.join(oneLine ? ' ' : '\n'));
    c.setSelection(tk::TextSelection::collapsed(0));
    tk::ScrollController outer;  // outlives the tester
    Tester t({300, 200});
    auto f = fieldOf(c);
    f->maxLines = oneLine ? 1 : 3;
    f->dragStartBehavior = k.start;
    auto* box = pumpAboveSpace(t, outer, f);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->maxScrollOffset() > kDrag, oneLine || k.lines > 3);
    // Upwards (a single line: to the left), from the middle of the field, a frame after each
    // step: the text, or the view, moves on towards its end.
    const tk::Offset step = oneLine ? tk::Offset{-kDrag / kSteps, 0} : tk::Offset{0, -kDrag / kSteps};
    auto g = t.startGesture(t.globalRect(tk::test::byType<tk::EditableText>()).center(), k.kind);
    t.pump();
    for (int i = 0; i < int(kSteps); ++i) {
      g.moveBy(step);
      t.pump(tk::ms(16));
    }
    g.up();
    t.pumpAndSettle();
    EXPECT_NEAR(box->scrollOffset(), k.field, 0.5);
    if (k.outer == 0) {
      EXPECT_EQ(outer.offset(), 0);
    } else if (k.outer == 1) {
      EXPECT_GE(outer.offset(), kDrag - 0.5);
    }
    EXPECT_EQ(!c.selection().isCollapsed(), k.selects);
  }
}

// A trackpad's two-finger pan, which the window delivers as pan events and scrolls of the
// trackpad kind, moves a field's text along its lines: sideways for one line, down for several.
// A pan across a single line is the view's.
TEST(TextField, ATrackpadPanMovesTheTextAlongItsLines) {
  constexpr double kPan = 40, kSteps = 10;
  struct Case {
    const char* name;
    bool oneLine;
    tk::Offset step;  // the scroll of each pan event
    double field;     // the field's offset after the pan
    double outer;     // the view's offset after it
  } cases[] = {
      {"one line, along it", true, {kPan / kSteps, 0}, kPan, 0},
      {"one line, mostly along it", true, {kPan / kSteps, 1}, kPan, 0},
      {"one line, across it", true, {0, kPan / kSteps}, 0, kPan},
      {"three lines, down", false, {0, kPan / kSteps}, kPan, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    QStringList lines;
    for (int i = 1; i <= 12; ++i) lines << QString("line %1").arg(i);
    tk::TextEditingController c(lines.join(k.oneLine ? ' ' : '\n'));
    c.setSelection(tk::TextSelection::collapsed(0));
    tk::ScrollController outer;  // outlives the tester
    Tester t({300, 200});
    auto f = fieldOf(c);
    f->maxLines = k.oneLine ? 1 : 3;
    auto* box = pumpAboveSpace(t, outer, f);
    ASSERT_NE(box, nullptr);
    ASSERT_GT(box->maxScrollOffset(), kPan);
    // As the window sends it: a pan start, then each step as a pan update and a scroll.
    tk::PointerEvent e;
    e.kind = tk::PointerDeviceKind::trackpad;
    e.position = t.globalRect(tk::test::byType<tk::EditableText>()).center();
    e.type = tk::PointerEventType::panZoomStart;
    t.dispatchPointer(e);
    for (int i = 0; i < int(kSteps); ++i) {
      e.type = tk::PointerEventType::panZoomUpdate;
      e.panOffset = -k.step;
      t.dispatchPointer(e);
      e.type = tk::PointerEventType::scroll;
      e.scrollDelta = k.step;
      t.dispatchPointer(e);
      t.pump(tk::ms(16));
    }
    e.type = tk::PointerEventType::panZoomEnd;
    t.dispatchPointer(e);
    t.pumpAndSettle();
    EXPECT_NEAR(box->scrollOffset(), k.field, 0.5);
    EXPECT_NEAR(outer.offset(), k.outer, 0.5);
    EXPECT_TRUE(c.selection().isCollapsed());
  }
}

// The decoration's borders by state, its theme defaults and the filled look.
TEST(InputDecoration, BordersThemesAndTheFilledLook) {
  {
  const ColorScheme& s = *pinnedTheme(Brightness::light)->colorScheme();
  // Defaults come from the theme only where the decoration leaves them out; density flags do not.
  InputDecorationThemeData theme;
  theme.filled = true;
  theme.isDense = true;
  theme.fillColor = tk::colors::red;
  theme.focusedBorder = AppInputBorder(tk::BorderSide{tk::colors::blue, 3});
  InputDecoration own;
  own.fillColor = tk::colors::green;
  const InputDecoration d = own.applyDefaults(theme);
  EXPECT_EQ(d.filled, std::optional<bool>(true));
  EXPECT_EQ(d.fillColor, std::optional<Color>(tk::colors::green));
  EXPECT_EQ(d.isDense, std::optional<bool>(false));
  EXPECT_EQ(d.focusedBorder->borderSide.width, 3);
  // Interpolation: outlines move, an outline and none switch half way.
  const InputBorder thin = AppInputBorder(tk::BorderSide{s.outline, 1}), thick = AppInputBorder(tk::BorderSide{s.primary, 2});
  EXPECT_NEAR(InputBorder::lerp(thin, thick, 0.5).borderSide.width, 1.5, 1e-9);
  EXPECT_FALSE(InputBorder::lerp(thin, NoInputBorder(), 0.6).isOutline());
  EXPECT_TRUE(InputBorder::lerp(thin, NoInputBorder(), 0.4).isOutline());
  EXPECT_EQ(NoInputBorder().dimensions(), tk::EdgeInsets::all(0));
  EXPECT_EQ(thick.scale(2).borderSide.width, 4);
  }

  struct Case {
    const char* name;
    bool filledTheme, focus, error;
    bool fill;  // the raised surface inside the field, else the page
    std::optional<InputOutline> edge;  // at its left edge; none: the fill or the page there
  };
  for (Brightness b : {Brightness::light, Brightness::dark}) {
  const ColorScheme& s = *pinnedTheme(b)->colorScheme();
  const Color raised = surfaceLevelColorOf(SurfaceLevel::card, s);
  const Case cases[] = {
      {"outline", false, false, false, false, InputOutline{s.outline, 1}},
      {"outline focused", false, true, false, false, InputOutline{s.primary, 2}},
      {"outline error", false, false, true, false, InputOutline{s.error, 1}},
      {"filled", true, false, false, true, std::nullopt},
      {"filled focused", true, true, false, true, InputOutline{s.primary, 2}},
      {"filled error focused", true, true, true, true, InputOutline{s.error, 2}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.name) + (b == Brightness::dark ? " dark" : " light"));
    tk::TextEditingController c("");
    Tester t({300, 140});
    InputDecoration dec;
    if (k.error) dec.errorText = QString("Wrong");
    tk::ViewPtr field = fieldOf(c, dec);
    if (k.filledTheme) field = tk::mk<FilledInputTheme>(tk::BorderRadius::circular(16), EdgeInsetsDirectional::symmetric(12, 12), field);
    t.pumpView(kitPage(framed(field), b));
    if (k.focus) t.tap(tk::test::byType<tk::EditableText>());
    t.pumpAndSettle();
    QImage img = t.renderToImage();
    saveToGallery(img, QString("input_decoration_%1_%2").arg(QString(k.name).replace(' ', '_'), b == Brightness::dark ? "dark" : "light"));
    const Color page = pageSurfaceColorOf(s).withOpacity(1);
    const Color inner = k.fill ? raised.withOpacity(1) : page;
    const tk::Rect inside{40, 24, 80, 34};
    EXPECT_GT(tk::test::fractionMatching(img, inside, inner, 0.05), 0.8);
    if (k.edge) {
      const Color line = Color::lerp(inner, k.edge->color.withOpacity(1), k.edge->color.a);
      EXPECT_GT(tk::test::fractionMatching(img, tk::Rect{10, 24, 10 + k.edge->width, 34}, line, 0.08), 0.5);
    }
  }
  }
}

// The outline moves to a new state over 167 ms; the prefix and suffix fade in with the first
// character, the hint fades out in 20 ms; an error slides in once.
TEST(InputDecoration, OutlineAffixHintAndErrorMotions) {
  const ColorScheme& s = *pinnedTheme(Brightness::light)->colorScheme();
  tk::TextEditingController c("");
  Tester t({300, 160});
  auto error = std::make_shared<std::optional<QString>>();
  auto build = [&] {
    InputDecoration d;
    d.hintText = QString("Port");
    d.prefixText = QString("tcp:");
    d.suffixText = QString("ms");
    d.errorText = *error;
    t.pumpView(kitPage(framed(fieldOf(c, d))));
  };
  build();
  auto opacityOf = [&](const char* text) {
    double o = 1;
    for (auto* e : t.elements(tk::test::ancestor(tk::test::byText(text), tk::test::byType<tk::Opacity>())))
      o *= static_cast<const tk::Opacity&>(e->view()).opacity;
    return o;
  };
  EXPECT_EQ(opacityOf("tcp:"), 0);
  EXPECT_EQ(opacityOf("ms"), 0);
  EXPECT_EQ(opacityOf("Port"), 1);
  t.tap(tk::test::byType<tk::EditableText>());
  t.pump();
  t.pump(tk::ms(80));
  // Half way the outline is between the outline colour and the 2-wide primary.
  const Color page = pageSurfaceColorOf(s).withOpacity(1);
  const tk::Color mid = tk::test::pixelAt(t.renderToImage(), {10.5, 30});
  EXPECT_GT(mid.b, std::min(page.b, s.outline.b) - 0.02);
  t.pumpAndSettle();
  EXPECT_GT(tk::test::fractionMatching(t.renderToImage(), tk::Rect{10, 24, 12, 34}, s.primary.withOpacity(1), 0.08), 0.5);
  t.sendKey(Qt::Key_8, {}, "8");
  t.pump();
  t.pump(tk::ms(10));
  EXPECT_GT(opacityOf("tcp:"), 0);
  EXPECT_LT(opacityOf("tcp:"), 1);
  t.pump(tk::ms(20));
  EXPECT_EQ(opacityOf("Port"), 0);
  t.pumpAndSettle();
  EXPECT_EQ(opacityOf("tcp:"), 1);
  EXPECT_EQ(opacityOf("ms"), 1);
  EXPECT_EQ(c.text(), "8");  // the field kept its focus through the fades
  *error = QString("Out of range");
  build();
  t.pump(tk::ms(40));
  EXPECT_GT(opacityOf("Out of range"), 0);
  EXPECT_LT(opacityOf("Out of range"), 1);
  t.pumpAndSettle();
  EXPECT_EQ(opacityOf("Out of range"), 1);
  saveToGallery(t.renderToImage(), "input_decoration_affixes_error");
}

// The line under the field comes with an error text (even an empty one) or a counter text that
// is not empty; an empty counter text alone adds none.
TEST(InputDecoration, TheLineUnderTheFieldByTable) {
  struct Case {
    const char* name;
    std::optional<QString> error, counter;
    bool line;
  };
  const Case cases[] = {
      {"nothing", {}, {}, false},
      {"an empty counter", {}, QString(""), false},
      {"an empty error", QString(""), {}, true},
      {"a counter", {}, QString("3/8"), true},
  };
  double bare = -1;
  for (const Case& k : cases) {
    tk::TextEditingController c("");
    Tester t({300, 160});
    InputDecoration d;
    d.errorText = k.error;
    d.counterText = k.counter;
    t.pumpView(kitPage(framed(fieldOf(c, d))));
    t.pumpAndSettle();
    const double h = t.globalRect(tk::test::byType<InputDecorator>()).height();
    if (bare < 0) bare = h;
    if (k.line) EXPECT_GT(h, bare + 4) << k.name;
    else EXPECT_EQ(h, bare) << k.name;
  }
}

// The content padding's start and end follow the text direction: the input and the line under it
// keep the start inset at the left in left-to-right text and at the right in right-to-left text.
TEST(InputDecoration, ThePaddingFollowsTheTextDirection) {
  for (tk::TextDirection dir : {tk::TextDirection::ltr, tk::TextDirection::rtl})
  for (Brightness b : {Brightness::light, Brightness::dark})
  for (bool glass : {false, true}) {
    const bool rtl = dir == tk::TextDirection::rtl;
    const QString name = QString("input_decoration_padding_%1_%2%3").arg(rtl ? "rtl" : "ltr", b == Brightness::dark ? "dark" : "light", glass ? "_glass" : "");
    SCOPED_TRACE(name.toStdString());
    tk::TextEditingController c("8080");
    InputDecoration d;
    d.contentPadding = EdgeInsetsDirectional::only(40, 8, 6, 8);
    d.errorText = QString("Out of range");
    tk::ViewPtr field = framed(fieldOf(c, d));
    if (rtl) field = tk::mk<tk::Localizations>(QLocale(QLocale::Arabic), std::vector<tk::DelegatePtr>{tk::widgetsLocalizationsDelegate()}, field);
    tk::ViewPtr page = kitPage(field, b);
    if (glass) page = tk::mk<LiquidGlassScope>(true, LiquidGlassQuality::standard, tk::mk<LiquidGlassHost>(true, page));
    Tester t({300, 100});
    t.pumpView(page);
    t.pumpAndSettle();
    saveToGallery(t.renderToImage(), name);
    const tk::Rect box = t.globalRect(tk::test::byType<InputDecorator>());
    const tk::Rect editor = t.globalRect(tk::test::byType<tk::EditableText>());
    const tk::Rect error = t.globalRect(tk::test::byText("Out of range"));
    // 4 more at each side for the outline.
    const double left = rtl ? 10 : 44, right = rtl ? 44 : 10;
    EXPECT_NEAR(editor.left - box.left, left, 0.5);
    EXPECT_NEAR(box.right - editor.right, right, 0.5);
    EXPECT_NEAR(error.left - box.left, left, 0.5);
    EXPECT_NEAR(box.right - error.right, right, 0.5);
  }
}

// With a line under it the frame takes the height the line leaves: all of it under a fixed height
// (a tall one and one too short for both), only its own under a free height or in a scroll view.
TEST(InputDecoration, TheFrameTakesTheHeightTheLineLeaves) {
  struct Case {
    const char* name;
    double height;  // -1: free
    bool scrolled;
  };
  const Case cases[] = {{"a free height", -1, false}, {"a scroll view", -1, true}, {"a fixed 200", 200, false}, {"a fixed 40", 40, false}};
  double natural = -1;
  for (const Case& k : cases) {
    tk::TextEditingController c("");
    Tester t({300, 260});
    InputDecoration d;
    d.errorText = QString("Out of range");
    tk::ViewPtr field = tk::mk<tk::Padding>(tk::EdgeInsets{10, 10, 0, 0}, tk::mk<tk::SizedBox>(260, k.height, fieldOf(c, d)));
    if (k.scrolled) field = tk::mk<tk::CustomScrollView>(tk::Views{tk::mk<tk::SliverToBoxAdapter>(field)});
    t.pumpView(kitPage(field));
    t.pumpAndSettle();
    const tk::Rect box = t.globalRect(tk::test::byType<InputDecorator>());
    const tk::Rect error = t.globalRect(tk::test::byText("Out of range"));
    const tk::Rect editor = t.globalRect(tk::test::byType<tk::EditableText>());
    const double line = box.bottom - error.top + 4;  // the line's 4 above the text
    EXPECT_NEAR(error.bottom, box.bottom, 0.5) << k.name;  // the line sits at the bottom, inside
    if (k.height < 0) {
      if (natural < 0) natural = box.height();
      EXPECT_EQ(box.height(), natural) << k.name;
      EXPECT_LT(box.height(), 100) << k.name;
    } else {
      EXPECT_EQ(box.height(), k.height) << k.name;
      // The input stands in the middle of the frame, which fills what the line leaves.
      if (k.height > 100) {
        EXPECT_NEAR(editor.center().dy, box.top + (k.height - line) / 2, 2) << k.name;
      }
    }
  }
  // Pictures of a fixed-height field with its error, light and dark, glass off and on.
  for (Brightness b : {Brightness::light, Brightness::dark})
  for (bool glass : {false, true}) {
    tk::TextEditingController c("8080");
    Tester t({300, 140});
    InputDecoration d;
    d.hintText = QString("Port");
    d.errorText = QString("Out of range");
    d.counterText = QString("4/5");
    tk::ViewPtr field = fieldOf(c, d);
    if (glass) field = tk::mk<FilledInputTheme>(tk::BorderRadius::circular(24), EdgeInsetsDirectional::symmetric(10, 12), field);
    tk::ViewPtr page = kitPage(tk::mk<tk::Padding>(tk::EdgeInsets{10, 10, 0, 0}, tk::mk<tk::SizedBox>(260, 120, field)), b);
    if (glass) page = tk::mk<LiquidGlassScope>(true, LiquidGlassQuality::standard, tk::mk<LiquidGlassHost>(true, page));
    t.pumpView(page);
    t.pumpAndSettle();
    const tk::Rect error = t.globalRect(tk::test::byText("Out of range"));
    EXPECT_NEAR(error.bottom, 130, 0.5);
    saveToGallery(t.renderToImage(), QString("input_decoration_fixed_height_%1%2").arg(b == Brightness::dark ? "dark" : "light", glass ? "_glass" : ""));
  }
}

// Under reduced motion the new outline and a new error show in the frame they are asked for.
TEST(InputDecoration, ReducedMotionShowsTheOutlineAndTheErrorAtOnce) {
  const ColorScheme& s = *pinnedTheme(Brightness::light)->colorScheme();
  tk::TextEditingController c("");
  Tester t({300, 160});
  t.setDisableAnimations(true);
  auto error = std::make_shared<std::optional<QString>>();
  auto build = [&] {
    InputDecoration d;
    d.hintText = QString("Port");
    d.errorText = *error;
    t.pumpView(kitPage(framed(fieldOf(c, d))));
  };
  build();
  t.tap(tk::test::byType<tk::EditableText>());
  t.pump();
  t.pump(tk::ms(1));
  EXPECT_GT(tk::test::fractionMatching(t.renderToImage(), tk::Rect{10, 24, 12, 34}, s.primary.withOpacity(1), 0.08), 0.5);
  *error = QString("Out of range");
  build();
  t.pump(tk::ms(1));
  double o = 1;
  for (auto* e : t.elements(tk::test::ancestor(tk::test::byText("Out of range"), tk::test::byType<tk::Opacity>())))
    o *= static_cast<const tk::Opacity&>(e->view()).opacity;
  EXPECT_EQ(o, 1);
  EXPECT_GT(tk::test::fractionMatching(t.renderToImage(), tk::Rect{10, 24, 12, 34}, s.error.withOpacity(1), 0.08), 0.5);
}

TEST(TextField, ALongPressInsideAPressableSurfaceLetsTheSurfaceGo) {
  // A tap keeps the usual press; a long press selects in the field and releases the surface
  // while the finger is still down.
  for (bool longPress : {false, true}) {
    tk::TextEditingController c("hello world");  // outlives the tester's teardown
    Tester t({300, 120});
    auto press = tk::mk<ElasticPress>(tk::mk<Surface>(framed(fieldOf(c))));
    t.pumpView(kitPage(press));
    auto liftOf = [&] {
      RenderPressTransform* found = nullptr;
      std::function<void(tk::RenderObject*)> walk = [&](tk::RenderObject* r) {
        if (found || !r) return;
        if (auto* p = dynamic_cast<RenderPressTransform*>(r)) found = p;
        else r->visitChildren(walk);
      };
      walk(t.element(tk::test::byType<ElasticPress>())->findRenderObject());
      return found ? found->lift() : -1.0;
    };
    auto g = t.startGesture(t.center(tk::test::byType<tk::EditableText>()), tk::PointerDeviceKind::touch);
    t.pump(tk::ms(16));
    t.pump(tk::ms(100));
    EXPECT_GT(liftOf(), 0.1) << longPress;
    const int frames = longPress ? 60 : 20;  // 1 s held, or a short hold under the long-press time
    for (int i = 0; i < frames; ++i) t.pump(tk::ms(16));
    if (longPress) {
      EXPECT_LT(liftOf(), 0.02);
      EXPECT_FALSE(c.selection().isCollapsed());  // the field still did its own long press
    } else {
      EXPECT_GT(liftOf(), 0.5);
    }
    g.up();
    t.pumpAndSettle();
    EXPECT_NEAR(liftOf(), 0, 1e-3);
  }
}

// Typing repaints the editor alone (a repaint layer of its own) and rebuilds only the frame and
// the node, not the field: its outermost element keeps its view.
TEST(TextField, AnEditRebuildsOnlyTheFrameAroundItsOwnRepaintLayer) {
  tk::TextEditingController c("");
  Tester t({300, 140});
  InputDecoration d;
  d.hintText = QString("Server");
  auto f = fieldOf(c, d);
  f->maxLength = 8;
  t.pumpView(kitPage(framed(f)));
  t.tap(tk::test::byType<tk::EditableText>());
  t.pumpAndSettle();
  // Between the editor and the frame, a repaint boundary.
  int boundary = -1, frame = -1, depth = 0;
  for (tk::Element* e = t.element(tk::test::byType<tk::EditableText>()); e; e = e->parent(), ++depth) {
    if (boundary < 0 && dynamic_cast<const tk::RepaintBoundary*>(&e->view())) boundary = depth;
    if (frame < 0 && dynamic_cast<const InputDecorator*>(&e->view())) frame = depth;
  }
  ASSERT_GE(boundary, 0);
  ASSERT_GE(frame, 0);
  EXPECT_LT(boundary, frame);
  // The element the field's state built: just below the field's own.
  auto outerOf = [&t]() {
    tk::Element* e = t.element(tk::test::byType<tk::EditableText>());
    while (e->parent() && !dynamic_cast<const TextField*>(&e->parent()->view())) e = e->parent();
    return e;
  };
  tk::Element* outer = outerOf();
  const tk::View* before = &outer->view();
  t.sendKey(Qt::Key_A, {}, "a");
  t.pump();
  EXPECT_EQ(c.text(), "a");
  EXPECT_TRUE(t.exists(tk::test::byText("1/8"))) << "the frame follows the text";
  EXPECT_EQ(outerOf(), outer);
  EXPECT_EQ(&outerOf()->view(), before) << "the whole field was rebuilt for a key";
  EXPECT_EQ(fieldNodeValue(t), "a");
}

// Taking the focus inside a scrolling view shows the field with its scroll padding around it.
TEST(TextField, TheFocusShowsTheFieldWithItsScrollPadding) {
  for (double pad : {20.0, 0.0}) {
    SCOPED_TRACE(pad);
    tk::TextEditingController c("");
    tk::FocusNode node("field");
    Tester t({300, 200});
    auto f = fieldOf(c);
    f->focusNode = &node;
    f->scrollPadding = tk::EdgeInsets::all(pad);
    auto column = tk::mk<tk::Column>(tk::Views{tk::mk<tk::SizedBox>(10, 400), tk::mk<tk::SizedBox>(260, -1, f), tk::mk<tk::SizedBox>(10, 400)});
    column->crossAxisAlignment = tk::CrossAxisAlignment::start;
    t.pumpView(kitPage(tk::mk<tk::CustomScrollView>(tk::Views{tk::mk<tk::SliverToBoxAdapter>(column)})));
    node.requestFocus();
    t.pumpAndSettle();
    // The input and its padding just show (the frame's own padding below it lies in that room).
    const tk::Rect input = t.globalRect(tk::test::byType<tk::EditableText>());
    EXPECT_NEAR(input.bottom, 200 - pad, 1);
  }
}

// A view that is moving keeps its motion: a field taking the focus on a page that a pager turns
// to does not stop the pager between pages.
TEST(TextField, TheFocusLeavesAMovingPagerAlone) {
  tk::TextEditingController c("");
  tk::FocusNode node("field");
  tk::PageController pages;
  Tester t({300, 200});
  auto f = fieldOf(c);
  f->focusNode = &node;
  auto pager = tk::mk<tk::PageView>(2, [f](tk::BuildContext&, int i) -> tk::ViewPtr {
    if (i == 0) return tk::mk<tk::SizedBox>(300, 200);
    return tk::mk<tk::Align>(tk::Alignment::topRight(), tk::mk<tk::SizedBox>(200, -1, f));
  }, &pages);
  t.pumpView(kitPage(pager));
  auto turned = pages.animateToPage(1, tk::ms(300));
  t.pump(tk::ms(16));
  t.pump(tk::ms(100));
  ASSERT_GT(pages.page(), 0.05);
  ASSERT_LT(pages.page(), 0.95);
  node.requestFocus();
  // The turn goes on by its curve, a little each frame, never a leap to show the field.
  double before = pages.page();
  for (int i = 0; i < 4; ++i) {
    t.pump(tk::ms(16));
    EXPECT_LT(std::abs(pages.page() - before), 0.15) << "frame " << i;
    before = pages.page();
  }
  t.pumpAndSettle();
  EXPECT_TRUE(node.hasFocus());
  EXPECT_NEAR(pages.page(), 1, 1e-6);
}

// The pointer's look over the field: the text cursor, the arrow while disabled, or the one asked for.
TEST(TextField, ThePointerTakesTheFieldsCursor) {
  struct Case {
    const char* name;
    bool enabled;
    std::optional<tk::MouseCursor> asked;
    tk::MouseCursor shown;
  } cases[] = {{"enabled", true, std::nullopt, tk::MouseCursor::text},
               {"disabled", false, std::nullopt, tk::MouseCursor::basic},
               {"asked", true, tk::MouseCursor::click, tk::MouseCursor::click}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    tk::TextEditingController c("abc");
    Tester t({300, 120});
    auto f = fieldOf(c);
    f->enabled = k.enabled;
    f->mouseCursor = k.asked;
    t.pumpView(kitPage(framed(f)));
    t.hover(t.center(tk::test::byType<tk::EditableText>()));
    t.pump();
    EXPECT_EQ(t.binding().currentCursor(), k.shown);
  }
}

// A disabled field takes no focus, but a remote's arrows (directional navigation) may reach it.
TEST(TextField, DirectionalNavigationReachesADisabledField) {
  struct Case {
    bool enabled, directional, focusable;
  } cases[] = {{true, false, true}, {false, false, false}, {false, true, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(QString("enabled %1 directional %2").arg(k.enabled).arg(k.directional).toStdString());
    tk::TextEditingController c("abc");
    tk::FocusNode node("field");
    Tester t({300, 120});
    auto f = fieldOf(c);
    f->enabled = k.enabled;
    f->focusNode = &node;
    tk::ViewPtr page = kitPage(framed(f));
    page = tk::mk<tk::Builder>([page, k](tk::BuildContext& ctx) -> tk::ViewPtr {
      tk::MediaQueryData m = tk::MediaQuery::of(ctx);
      m.navigationMode = k.directional ? tk::MediaQueryData::NavigationMode::directional : tk::MediaQueryData::NavigationMode::traditional;
      return tk::mk<tk::MediaQuery>(m, page);
    });
    t.pumpView(page);
    EXPECT_EQ(node.canRequestFocus, k.focusable);
    node.requestFocus();
    t.pump();
    EXPECT_EQ(node.hasFocus(), k.focusable);
    if (k.directional && !k.enabled) {
      t.sendKey(Qt::Key_X, {}, "x");
      t.pump();
      EXPECT_EQ(c.text(), "abc") << "reached, still not editable";
    }
  }
}

// The form field hands its alignment and its input settings to the field.
TEST(TextFormField, PassesItsAlignmentAndInputSettings) {
  for (bool obscured : {false, true}) {
    tk::TextEditingController c("abc");
    Tester t({300, 120});
    auto ff = tk::mk<TextFormField>(InputDecoration{});
    ff->controller = &c;
    ff->textAlign = tk::TextAlign::center;
    ff->autocorrect = false;
    ff->enableSuggestions = false;
    ff->obscureText = obscured;
    t.pumpView(kitPage(framed(ff)));
    const auto& editor = static_cast<const tk::EditableText&>(t.element(tk::test::byType<tk::EditableText>())->view());
    EXPECT_EQ(editor.textAlign, tk::TextAlign::center);
    EXPECT_FALSE(editor.configuration.autocorrect);
    EXPECT_FALSE(editor.configuration.enableSuggestions);
    EXPECT_EQ(editor.configuration.smartPunctuation, !obscured);
  }
}

// The label: in the input's place while the field is empty and unfocused (the hint waiting),
// above the input, smaller and in the focus colour, once it is focused or holds text; the node
// is named by it. Pictures of each state, light and dark, glass off and on.
TEST(TextField, TheLabelRestsInAnEmptyFieldAndFloatsAboveItsText) {
  struct Case {
    const char* name;
    QString text;
    bool focus, floated, hint;
  } cases[] = {{"empty", "", false, false, false}, {"focused", "", true, true, true}, {"filled", "proxy.example", false, true, false}};
  for (Brightness b : {Brightness::light, Brightness::dark})
  for (bool glass : {false, true})
  for (const Case& k : cases) {
    const QString name = QString("text_field_label_%1_%2%3").arg(k.name, b == Brightness::dark ? "dark" : "light", glass ? "_glass" : "");
    SCOPED_TRACE(name.toStdString());
    tk::TextEditingController c(k.text);
    Tester t({300, 120});
    t.binding().enableSemantics(true);
    InputDecoration d;
    d.labelText = QString("Server");
    d.hintText = QString("host or address");
    tk::ViewPtr field = fieldOf(c, d);
    if (glass) field = tk::mk<FilledInputTheme>(tk::BorderRadius::circular(24), EdgeInsetsDirectional::symmetric(10, 12), field);
    tk::ViewPtr page = kitPage(framed(field), b);
    if (glass) page = tk::mk<LiquidGlassScope>(true, LiquidGlassQuality::standard, tk::mk<LiquidGlassHost>(true, page));
    t.pumpView(page);
    if (k.focus) t.tap(tk::test::byType<tk::EditableText>());
    t.pumpAndSettle();
    saveToGallery(t.renderToImage(), name);
    // The moving label is the one under a transform; the other only keeps its room.
    tk::Element* label = nullptr;
    const tk::Text* labelText = nullptr;
    for (tk::Element* e : t.elements(tk::test::byText("Server"))) {
      int up = 0;
      const tk::Text* text = nullptr;
      for (tk::Element* a = e; a && up < 5 && !label; a = a->parent(), ++up) {
        if (!text) text = dynamic_cast<const tk::Text*>(&a->view());
        if (dynamic_cast<const tk::Transform*>(&a->view())) label = e, labelText = text;
      }
    }
    ASSERT_NE(label, nullptr);
    auto* box = dynamic_cast<tk::RenderBox*>(label->findRenderObject());
    ASSERT_NE(box, nullptr);
    const tk::Rect at = tk::Rect::fromQt(box->getTransformTo(nullptr).mapRect(QRectF(0, 0, box->size.width, box->size.height)));
    const tk::Rect input = t.globalRect(tk::test::byType<tk::EditableText>());
    const ColorScheme& s = *pinnedTheme(b)->colorScheme();
    ASSERT_NE(labelText, nullptr);
    const tk::Text& text = *labelText;
    if (k.floated) {
      EXPECT_LE(at.bottom, input.top + 1) << "the floated label stands above the input";
      EXPECT_LT(at.height(), input.height() * 0.9);
      EXPECT_TRUE(tk::test::colorsClose(text.style.color.value_or(tk::Color{}), k.focus ? s.primary : s.onSurfaceVariant, 0.01));
    } else {
      EXPECT_GT(at.bottom, input.top + 4) << "the resting label stands in the input's place";
      EXPECT_TRUE(tk::test::colorsClose(text.style.color.value_or(tk::Color{}), s.onSurfaceVariant, 0.01));
    }
    bool hintShown = t.exists(tk::test::byText("host or address"));
    for (auto* e : t.elements(tk::test::ancestor(tk::test::byText("host or address"), tk::test::byType<tk::Opacity>())))
      if (static_cast<const tk::Opacity&>(e->view()).opacity < 0.5) hintShown = false;
    EXPECT_EQ(hintShown, k.hint);
    auto* node = fieldNode(t);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->config.label, "Server");
    EXPECT_EQ(node->config.hint, "host or address");
  }
}
