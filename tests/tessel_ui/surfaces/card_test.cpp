// The kit's card: fills by surface level and state, content colours, density-aware padding,
// minimum and tap target, Arrow Right into the card's action, and a gallery of its states.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/surfaces/card.h"
#include "tessel_ui/surfaces/card_surface.h"
#include "tessel_ui/surfaces/press_surface.h"
#include "tessel_ui/surfaces/surface.h"
#include "tests/tessel_ui/support/surface_harness.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {
using tessel::testing::onPage;
using tessel::testing::pinnedTheme;
using tk::test::Tester;

// Collects the surfaces in the order the finder gives their elements. The pointers belong to the
// tester's tree and are good only while those elements stay mounted.
std::vector<RenderCardSurface*> cardsOf(Tester& t) {
  std::vector<RenderCardSurface*> out;
  for (tk::Element* e : t.elements(tk::test::byType<CardSurface>()))
    out.push_back(dynamic_cast<RenderCardSurface*>(static_cast<tk::RenderObjectElement*>(e)->renderObject()));
  return out;
}

// The surrounding level picks the fill one step further on, from card to block and from block to
// inset. Inset is the last step, so a card inside it keeps the inset colour. The last case sets
// selected and destructive together to show which one takes precedence.
TEST(CardFill, StepsUpFromItsSurroundingsAndStatesWin) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const auto theme = pinnedTheme(b);
    const ColorScheme& s = *theme->colorScheme();
    struct Case {
      const char* name;
      std::optional<SurfaceLevel> around;
      bool selectedFilled, destructive;
      Color fill;
    };
    const Case cases[] = {
        {"on the page", std::nullopt, false, false, surfaceLevelColorOf(SurfaceLevel::card, s)},
        {"in a card", SurfaceLevel::card, false, false, surfaceLevelColorOf(SurfaceLevel::block, s)},
        {"in a block", SurfaceLevel::block, false, false, surfaceLevelColorOf(SurfaceLevel::inset, s)},
        {"in an inset", SurfaceLevel::inset, false, false, surfaceLevelColorOf(SurfaceLevel::inset, s)},
        {"selected and filled", std::nullopt, true, false, s.primary},
        {"destructive wins over selected", std::nullopt, true, true, s.errorContainer},
    };
    for (const auto& c : cases) {
      Tester t({300, 200});
      auto card = tk::mk<Card>(tk::mk<tk::SizedBox>(80, 40));
      // An empty callback is enough to make the card pressable. A card without one counts as
      // disabled, which has its own content colours in the CardContent test.
      card->onPressed = [] {};
      card->selected = card->filledWhenSelected = c.selectedFilled;
      card->destructive = c.destructive;
      tk::ViewPtr v = card;
      // The case without a level adds no scope, so the card falls back to what it assumes on a
      // bare page.
      if (c.around) v = tk::mk<SurfaceScope>(*c.around, v);
      t.pumpView(onPage(v, theme));
      EXPECT_EQ(cardsOf(t).at(0)->fill(), c.fill) << c.name;
    }
  }
}

// The icon and text colours a card's content gets.
struct ContentProbe : tk::StatelessView {
  // build() is const, so the probe hands its findings out through pointers to variables of the
  // test. These have to be alive whenever the probe builds.
  std::optional<Color>* icon;
  std::optional<Color>* text;
  ContentProbe(std::optional<Color>* i, std::optional<Color>* t) : icon(i), text(t) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override {
    *icon = IconThemeScope::of(ctx).color;
    *text = tk::DefaultTextStyle::of(ctx).style.color;
    return tk::mk<tk::SizedBox>(10, 10);
  }
};

TEST(CardContent, ColoursFollowTheFirstMatchingState) {
  const auto theme = pinnedTheme(Brightness::light);
  const ColorScheme& s = *theme->colorScheme();
  struct Case {
    const char* name;
    bool pressable, inert, destructive, selectedFilled;
    Color icon, text;
    bool interactive;
  };
  // The inert case differs from the disabled one in having a callback: it keeps the plain card's
  // colours but is not interactive, so its callback must stay silent.
  const Case cases[] = {
      {"disabled", false, false, false, false, ColorExtension::opacity38(s.onSurface), ColorExtension::opacity38(s.onSurface), false},
      {"inert keeps enabled colours", true, true, false, false, s.primary, s.onSurfaceVariant, false},
      {"destructive", true, false, true, false, s.onErrorContainer, s.onErrorContainer, true},
      {"selected and filled", true, false, false, true, s.onPrimary, s.onPrimary, true},
      {"plain", true, false, false, false, s.primary, s.onSurfaceVariant, true},
  };
  for (const auto& c : cases) {
    Tester t({300, 200});
    std::optional<Color> icon, text;
    int presses = 0;
    auto card = tk::mk<Card>(tk::mk<ContentProbe>(&icon, &text));
    if (c.pressable) card->onPressed = [&] { ++presses; };
    card->inert = c.inert;
    card->destructive = c.destructive;
    card->selected = card->filledWhenSelected = c.selectedFilled;
    t.pumpView(onPage(card, theme));
    // An optional that was never filled compares unequal to a colour, so this also fails if the
    // probe did not build.
    EXPECT_EQ(icon, c.icon) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(cardsOf(t).at(0)->interactive(), c.interactive) << c.name;
    // The card sits at the top left of the page, so this point is over it. The tap checks that
    // interactive() matches what a press really does.
    t.tapAt({20, 20});
    t.pumpAndSettle();
    EXPECT_EQ(presses, c.interactive ? 1 : 0) << c.name;
  }
}

TEST(CardMetrics, DensityAdjustsPaddingMinimumAndTapTarget) {
  struct Case {
    const char* name;
    VisualDensity density;
    TapTargetSize target;
    tk::EdgeInsets padding;
    tk::Size minimum, tapTarget;
  };
  // Going from standard to compact takes 8 off the minimum in both directions, 64 by 40 to 56 by
  // 32, and 8 off the padded tap target, 48 to 40. The vertical padding drops from 8 to 0 while
  // the horizontal padding stays at 8. Shrink-wrapping sets the tap target to zero and leaves the
  // other two as they are.
  const Case cases[] = {
      {"standard, padded", VisualDensity::standard(), TapTargetSize::padded, tk::EdgeInsets::all(8), {64, 40}, {48, 48}},
      {"compact, padded", VisualDensity::compact(), TapTargetSize::padded, tk::EdgeInsets::symmetric(8, 0), {56, 32},
       {40, 40}},
      {"compact, shrink-wrapped", VisualDensity::compact(), TapTargetSize::shrinkWrap,
       tk::EdgeInsets::symmetric(8, 0), {56, 32}, {0, 0}},
  };
  for (const auto& c : cases) {
    ThemeDataOptions o;
    o.visualDensity = c.density;
    o.tapTargetSize = c.target;
    const auto theme = pinnedTheme(Brightness::light, o);
    Tester t({300, 200});
    tk::EdgeInsets padding;
    tk::BoxConstraints minimum;
    tk::Size target;
    // The three lookups need a context below the Theme, so they run inside a Builder and leave
    // their results in the locals above. The box it returns only gives the Builder something to
    // show.
    t.pumpView(tk::mk<Theme>(theme, tk::mk<tk::Builder>([&](tk::BuildContext& ctx) {
      padding = Card::paddingOf(ctx, tk::EdgeInsets::all(8));
      minimum = Card::minimumOf(ctx);
      target = Card::tapTargetOf(ctx);
      return tk::mk<tk::SizedBox>(1, 1);
    })));
    EXPECT_EQ(padding, c.padding) << c.name;
    // Only the lower bounds are compared; the maxima of the constraints are not checked.
    EXPECT_EQ(tk::Size(minimum.minWidth, minimum.minHeight), c.minimum) << c.name;
    EXPECT_EQ(target, c.tapTarget) << c.name;
  }
}

TEST(CardKeys, ArrowRightEntersTheSkippedActionElseMovesOn) {
  for (bool withAction : {true, false}) {
    tk::FocusNode action("action");  // outlives the tester
    Tester t({300, 300});
    // Tab passes over this node, so the first Tab stops at the card and the action can be reached
    // by Arrow Right.
    action.skipTraversal = true;
    auto make = [&](bool hasAction) {
      // The casts give both branches of the conditional the same type.
      auto card = tk::mk<Card>(hasAction ? tk::ViewPtr(tk::mk<tk::Focus>(tk::mk<tk::SizedBox>(20, 20), &action))
                                         : tk::ViewPtr(tk::mk<tk::SizedBox>(20, 20)));
      card->onPressed = [] {};
      // Set with and without an action, so the two runs differ only in whether there is something
      // inside the card to enter.
      card->actionOnRight = true;
      return card;
    };
    // The second card gives the focus somewhere to go when the first one has no action to enter.
    t.pumpView(onPage(tk::mk<tk::Column>(tk::Views{make(withAction), make(false)}), pinnedTheme(Brightness::light)));
    t.sendKey(Qt::Key_Tab);
    t.pump();
    tk::FocusNode* first = tk::FocusManager::instance().primaryFocus();
    ASSERT_NE(first, nullptr);
    t.sendKey(Qt::Key_Right);
    t.pump();
    tk::FocusNode* now = tk::FocusManager::instance().primaryFocus();
    if (withAction) {
      EXPECT_EQ(now, &action);
    } else {
      // With nothing to enter, the card must let the key through to ordinary focus movement and
      // not swallow it.
      EXPECT_NE(now, first);
      EXPECT_NE(now, &action);
    }
    action.dispose();
  }
}

// Inside an icon button of the card (its surface carries the icon button's focus label) Arrow
// Right is left to the button: the focus stays.
TEST(CardKeys, ArrowRightInsideAnIconButtonIsLeftToIt) {
  Tester t({300, 300});
  auto button = tk::mk<PressSurface>(tk::mk<tk::SizedBox>(20, 20));
  button->onPressed = [] {};
  button->focusLabel = kIconButtonFocusLabel;
  auto card = tk::mk<Card>(button);
  card->onPressed = [] {};
  card->actionOnRight = true;
  // A further place to focus, so that staying on the button is a result and not the lack of
  // anywhere to go.
  auto after = tk::mk<Card>(tk::mk<tk::SizedBox>(20, 20));
  after->onPressed = [] {};
  t.pumpView(onPage(tk::mk<tk::Column>(tk::Views{card, after}), pinnedTheme(Brightness::light)));
  tk::FocusNode* inButton = nullptr;
  // The card and the button inside it can both take focus, so the loop tabs until it meets the
  // button's label instead of counting on a fixed number of stops. Three tries keep it from
  // running on if the label never turns up.
  for (int i = 0; i < 3 && !inButton; ++i) {
    t.sendKey(Qt::Key_Tab);
    t.pump();
    tk::FocusNode* f = tk::FocusManager::instance().primaryFocus();
    if (f && f->debugLabel == kIconButtonFocusLabel) inButton = f;
  }
  ASSERT_NE(inButton, nullptr);
  t.sendKey(Qt::Key_Right);
  t.pump();
  // The card has actionOnRight set and would handle this key if the focus were on the card itself.
  EXPECT_EQ(tk::FocusManager::instance().primaryFocus(), inButton);
}

TEST(CardGallery, EachStateInLightAndDark) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const auto theme = pinnedTheme(b);
    Tester t({360, 300});
    auto card = [](const QString& label, bool pressable, bool selected, bool destructive) {
      auto c = tk::mk<Card>(tk::mk<tk::Text>(label));
      // Leaving the callback unset is what makes the disabled card of the gallery.
      if (pressable) c->onPressed = [] {};
      c->selected = c->filledWhenSelected = selected;
      c->destructive = destructive;
      c->padding = tk::EdgeInsets::all(12);
      return tk::mk<tk::Padding>(tk::EdgeInsets::all(6), c);
    };
    auto column = tk::mk<tk::Column>(tk::Views{card("Plain card", true, false, false), card("Selected card", true, true, false),
                                               card("Destructive card", true, false, true),
                                               card("Disabled card", false, false, false),
                                               tk::mk<SurfaceScope>(SurfaceLevel::card, card("Card in a card", true, false, false))});
    column->crossAxisAlignment = tk::CrossAxisAlignment::start;
    const Color page = surfaceLevelColorOf(SurfaceLevel::page, *theme->colorScheme());
    t.pumpView(onPage(tk::mk<tk::Padding>(tk::EdgeInsets::all(10), column), theme, page));
    const QImage img = t.renderToImage();
    testing::saveToGallery(img, QString("card_states_%1").arg(b == Brightness::dark ? "dark" : "light"));
    const auto cards = cardsOf(t);
    // Five and not six: the "Card in a card" entry is one card under a SurfaceScope, with no real
    // card around it.
    ASSERT_EQ(cards.size(), 5u);
    for (auto* r : cards) {
      // localToGlobal() maps the surface's own origin into the page, which places its box in the
      // picture.
      const tk::Rect g = tk::Rect::fromOffsetSize(r->localToGlobal({}), r->size);
      // Taking 4 off every side keeps the edge and most of the corners out of the count. The label
      // covers part of the rest, so more than half the pixels matching the fill is enough, each
      // within 0.03.
      EXPECT_GT(tk::test::fractionMatching(img, g.deflate(4), r->fill(), 0.03), 0.5);
    }
  }
}

}  // namespace
}  // namespace tessel
