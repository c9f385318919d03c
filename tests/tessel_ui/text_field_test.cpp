// The text field: obscured entry, autofill, the counter and length limit, enabled state, pictures.
#include "controls_harness.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/text_field.h"
#include "tessel_ui/text_form_field.h"
#include "tessel_ui/button.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/stack.h"
#include <gtest/gtest.h>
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
}  // namespace

TEST(TextField, AnObscuredFieldKeepsItsTextToItself) {
  for (bool obscured : {false, true}) {
    tk::TextEditingController c("s3cr\u00e9t");
    Tester t({300, 120});
    t.binding().enableSemantics(true);
    std::set<tk::ContextMenuItem::Type> offered;
    auto f = fieldOf(c);
    f->obscureText = obscured;
    f->autofillHints = QStringList{"password"};
    f->contextMenuBuilder = [&](tk::BuildContext&, tk::Offset, std::optional<tk::Offset>, std::vector<tk::ContextMenuItem> items) {
      for (auto& i : items) offered.insert(i.type);
      return tk::mk<tk::SizedBox>(0, 0);
    };
    t.pumpView(kitPage(framed(f)));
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
  const Case cases[] = {
      {"limit, empty", "", 64, 0, "0/64"},
      {"limit counts characters", "a\U0001F600b", 64, 0, "3/64"},
      {"no limit value", "abc", -1, 0, "3"},
      {"no limit", "abc", std::nullopt, 0, ""},
      {"a built counter is shown", "abc", 10, 1, "left 7"},
      {"a builder returning nothing hides it", "abc", 10, 2, ""},
  };
  for (const auto& k : cases) {
    tk::TextEditingController c(k.text);
    Tester t({300, 140});
    auto f = fieldOf(c);
    f->maxLength = k.maxLength;
    if (k.builder)
      f->buildCounter = [b = k.builder](tk::BuildContext&, int n, std::optional<int> max, bool) -> tk::ViewPtr {
        if (b == 2) return nullptr;
        return tk::mk<tk::Text>(QString("left %1").arg(*max - n));
      };
    t.pumpView(kitPage(framed(f)));
    for (const QString& s : {QString("0/64"), QString("3/64"), QString("3"), QString("left 7"), QString("3/10")})
      EXPECT_EQ(t.exists(tk::test::byText(s)), s == k.shown) << k.name << " " << s.toStdString();
  }
}

TEST(TextField, TextBeyondTheLimitShowsTheErrorState) {
  tk::TextEditingController c("abcdef");
  Tester t({300, 140});
  auto f = fieldOf(c);
  f->maxLength = 4;
  t.pumpView(kitPage(framed(f)));
  const ColorScheme& s = *pinnedTheme(Brightness::light)->colorScheme();
  QImage img = t.renderToImage();
  saveToGallery(img, "text_field_over_limit");
  // The outline at the field's left edge is the error colour; the counter too.
  EXPECT_GT(tk::test::fractionMatching(img, tk::Rect{10, 30, 11, 40}, s.error, 0.1), 0.5);
  const tk::Text* counter = nullptr;
  for (auto* e : t.elements(tk::test::byType<tk::Text>()))
    if (auto* v = dynamic_cast<const tk::Text*>(&e->view()); v && v->data == "6/4") counter = v;
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->style.color, s.error);
  // Typing cannot add to it.
  t.tap(tk::test::byType<tk::EditableText>());
  t.enterText(tk::test::byType<tk::EditableText>(), "abcdefgh");
  t.pump();
  EXPECT_LE(graphemeLength(c.text()), 6);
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
    const bool hintShown =
        t.exists(tk::test::byText("Server")) && !t.exists(tk::test::ancestor(tk::test::byText("Server"), tk::test::byType<tk::Opacity>()));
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
    if (centred) EXPECT_GT(firstInk, field.center().dx - 30) << "centred text starts near the middle";
    else EXPECT_LT(firstInk, field.left + 10);
    if (caret) withCaret = ink;
    else if (!centred) EXPECT_LT(ink, *withCaret) << "the caret is hidden";
  }
}

TEST(TextField, EveryKeyTypedAfterATapArrives) {
  for (int kind : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(kind);
    tk::TextEditingController c;
    Tester t({300, 120});
    tk::ViewPtr f;
    if (kind < 2) {
      f = fieldOf(c, kind == 1 ? std::optional<InputDecoration>(InputDecoration{}) : std::nullopt);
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
    for (const QString ch : {QString("a"), QString("b"), QString("c")}) {
      t.sendKey(Qt::Key_A + (ch[0].unicode() - 'a'), {}, ch);
      t.pump();
    }
    EXPECT_EQ(c.text(), "abc");
  }
}
