// The proxy card: picking by the group's type (fixing and releasing computed picks), which
// proxies may be copied into the local ones, the delay text's states and colours, the card's
// badges, sizes and semantics, and keyboard focus on the delay text.
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "tessel_ui/controls/emoji_text.h"
#include "tessel_ui/theme/theme.h"
#include "tests/support/gallery.h"
#include "tests/verdane/core/test_support.h"
#include "tests/verdane/providers/action_test_support.h"
#include "tests/verdane/providers/state_db_support.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/setup_inputs.h"
#include "verdane/providers/setup_params.h"
#include "verdane/providers/view_proxies.h"
#include "verdane/views/proxies/cards/card.h"
#include "verdane/widgets/glyphs.h"

#include "../../../ui/app_harness.h"

#include <QDir>
#include <gtest/gtest.h>

namespace ks::views {
namespace {

// ---- the card on screen ----

constexpr const char* kUrl = "http://t";

// Builds a group as the app holds it after parsing. Member types follow from the names: "Auto"
// becomes a URLTest group, any other name a Shadowsocks proxy.
Group group(const char* name, GroupType type, QStringList members, QString now) {
  Group g;
  g.hidden = false;  // the core reports the flag of every group
  g.name = name;
  g.type = type;
  for (const auto& m : members) {
    Proxy p;
    p.name = m;
    p.type = m == "Auto" ? QStringLiteral("URLTest") : QStringLiteral("Shadowsocks");
    g.all << p;
  }
  g.now = now;
  return g;
}

// Shows cards without a database or a core: the profile, test URLs, delays and test phases are
// fixed overrides, and the groups are set through their notifier. Member order matters, as
// destruction runs backwards: the subscriptions and the tester's view tree go before the
// container, and the container before the dialogs it points to.
struct CardRig {
  testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  kstest::RecordingDialogs dialogs;
  std::unique_ptr<sc::Container> container;
  tk::test::Tester t{{560, 420}};
  std::vector<sc::Subscription> kept;

  CardRig(OrderedMap<QString, QString> picks, DelayMap delays, QHash<QString, DelayTestPhase> phases = {}) {
    Profile p = Profile::normal(1, QStringLiteral("p"));
    p.selectedMap = std::move(picks);
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs)),
        sc::overrideWithValue(currentProfileProvider, std::optional<Profile>(p)),
        sc::overrideWithValue(effectiveTestUrlProvider, QString(kUrl)),
        sc::overrideWithValue(ossTestUrlProvider, std::optional<QString>()),
        sc::overrideWithValue(delayDataSourceProvider, delays),
        sc::overrideWithValue(pendingDelayTestsProvider, phases)});
    // Held in kept, so groupsProvider has a listener from before its value is set until the rig is
    // destroyed.
    kept.push_back(container->listen(groupsProvider, [](const auto&, const auto&) {}));
    // Both groups use hk. A profile that fixes Auto on jp therefore differs from what the group
    // uses, which is the state the badge test needs.
    container->notifier(groupsProvider)->setValue(QList<Group>{
        group("Sel", GroupType::Selector, {"hk", "jp", "Auto"}, "hk"), group("Auto", GroupType::URLTest, {"hk", "jp"}, "hk")});
  }
  // `moving`: something animates for good (a running test's indicator), so frames are pumped.
  void show(tk::ViewPtr v, tessel::Brightness b = tessel::Brightness::light, bool moving = false) {
    // Align loosens the window's tight constraints, so the card takes its own size instead of
    // filling the 560 by 420 surface.
    auto home = tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::Padding>(tk::EdgeInsets::symmetric(16, 16), v));
    t.pumpView(tk::mk<tk::ProviderScope>(testing::kitRoot(home, nav, b), container.get()));
    // Several rounds, because work delivered by the loop can rebuild the view and that rebuild can
    // queue further work.
    for (int i = 0; i < 3; ++i) {
      t.loop().checkpoint();
      if (moving) {
        // Settling would never end while an indicator animates, so a fixed time is pumped instead:
        // 40 frames of 16 ms, 640 ms a round and 1920 ms over the three rounds.
        for (int f = 0; f < 40; ++f) t.pump(tk::ms(16));
      } else {
        t.pumpAndSettle();
      }
    }
  }
  // Returns null when there is no semantics owner as well as when no node has the label, so
  // callers check the result before using it.
  tk::SemanticsNode* node(const QString& label) {
    t.dumpSemanticsTree();
    tk::SemanticsOwner* owner = t.binding().semantics();
    return owner ? owner->findByLabel(label) : nullptr;
  }
};

OrderedMap<QString, std::optional<int64_t>> row(std::initializer_list<std::pair<const char*, int64_t>> values) {
  OrderedMap<QString, std::optional<int64_t>> m;
  for (const auto& [k, v] : values) m.insert(k, v);
  return m;
}

tk::ViewPtr sized(tk::ViewPtr card, double width = 220) { return tk::mk<tk::SizedBox>(width, -1, card); }

// The share of pixels inside `r` near `c` (each channel within 40).
double shareNear(const QImage& img, const tk::Rect& r, QColor c) {
  int near = 0, all = 0;
  for (int y = int(r.top); y < int(r.bottom); ++y)
    for (int x = int(r.left); x < int(r.right); ++x) {
      // Pixels outside the picture are left out of the total too, so a rectangle that is partly
      // off screen is judged by its visible part.
      if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) continue;
      const QColor p = img.pixelColor(x, y);
      ++all;
      // The limit is exclusive: for a channel of 200, a pixel at 239 counts and one at 240 does
      // not. All three channels have to match.
      if (std::abs(p.red() - c.red()) < 40 && std::abs(p.green() - c.green()) < 40 && std::abs(p.blue() - c.blue()) < 40) ++near;
    }
  // A rectangle that covers no pixels gives 0 instead of dividing by zero, which then fails a
  // "greater than" check.
  return all ? double(near) / all : 0;
}

// Alpha is dropped, so the result is opaque; shareNear compares just red, green and blue.
QColor qcolor(tk::Color c) { return QColor::fromRgbF(float(c.r), float(c.g), float(c.b)); }

TEST(CardDelayText, ShowsEachResultAsMeasuredInItsColour) {
  struct Case {
    const char* name;
    int64_t delay;
    QString text;
    int colour;  // 0 success, 1 warning, 2 error
  } cases[] = {
      {"fast", 120, "120 ms", 0}, {"just below the warning", 599, "599 ms", 0}, {"warning from 600", 600, "600 ms", 1},
      {"timed out", -1, "Timeout", 2}, {"failed", -2, "Failed", 2},
      // The core reports other failures as 0: a failure never shows in the success colour.
      {"failed as 0", 0, "Failed", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DelayMap delays;
    // Filed under kUrl, the same address the rig overrides as the effective test URL; under
    // another key the card would have no result to show.
    delays.insert(kUrl, row({{"jp", c.delay}}));
    CardRig rig({}, delays);
    Proxy jp;
    jp.name = "jp";
    jp.type = "Shadowsocks";
    rig.show(sized(tk::mk<ProxyCard>("Sel", jp, GroupType::Selector, ProxyCardType::standard)));
    ASSERT_TRUE(rig.t.exists(tk::test::byText(c.text)));
    tk::SemanticsNode* n = rig.node(c.text);
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(n->config.isButton);
    const QImage img = rig.t.renderToImage();
    // The delays in the table are all different, so each case writes a picture of its own, such as
    // delay_600.png or delay_-1.png.
    img.save(kstest::galleryFolder("proxies/cards") + "/delay_" + QString::number(c.delay) + ".png");
    const tk::Rect r = rig.t.globalRect(tk::test::byText(c.text));
    // The colours are read from the theme at the card itself, so the expected value follows the
    // scheme the card was drawn with.
    tk::BuildContext& ctx = *rig.t.element(tk::test::byType<ProxyCard>());
    const auto& s = *tessel::Theme::of(ctx)->colorScheme();
    const tk::Color want = c.colour == 0   ? tessel::ColorSchemeExtension::success(s)
                           : c.colour == 1 ? tessel::ColorSchemeExtension::warning(s)
                                           : s.error;
    // The threshold is low because thin glyph strokes cover a small part of the text's rectangle;
    // most of it is background.
    EXPECT_GT(shareNear(img, r, qcolor(want)), 0.04) << "the text is drawn in its colour";
  }
}

TEST(CardDelayText, UntestedQueuedAndRunningHaveNoNumber) {
  Proxy jp;
  jp.name = "jp";
  jp.type = "Shadowsocks";
  // Made with the app's own key function from the URL and the proxy name, so the phase lands on jp
  // as tested through kUrl.
  const QString key = delayTestKey(kUrl, "jp");
  struct Case {
    const char* name;
    QHash<QString, DelayTestPhase> phases;
  } cases[] = {{"untested", {}}, {"queued", {{key, DelayTestPhase::queued}}}, {"running", {{key, DelayTestPhase::running}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DelayMap delays;
    delays.insert(kUrl, row({{"jp", 80}}));  // a running or queued test hides the last result
    // The untested case gets no results at all. The other two keep the 80 ms result, so its
    // absence on screen shows that the phase hides it.
    CardRig rig({}, QString(c.name) == "untested" ? DelayMap{} : delays, c.phases);
    rig.show(sized(tk::mk<ProxyCard>("Sel", jp, GroupType::Selector, ProxyCardType::standard)), tessel::Brightness::light,
             QString(c.name) == "running");
    EXPECT_FALSE(rig.t.exists(tk::test::byText("80 ms")));
    // With no number to show, the button is found by this label in all three states.
    tk::SemanticsNode* n = rig.node("Delay test");
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(n->config.isButton);
    rig.t.renderToImage().save(kstest::galleryFolder("proxies/cards") + "/delay_" + c.name + ".png");
  }
}

TEST(CardLook, BadgesSelectionAndSizePerCardType) {
  DelayMap delays;
  // 45 lies below the warning limit of 600 and 700 above it, so the pictures show both colours;
  // the two texts also tell the hk and jp cards apart.
  delays.insert(kUrl, row({{"hk", 45}, {"jp", 700}}));
  for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    const bool dark = b == tessel::Brightness::dark;
    // Auto is fixed on jp while the core uses hk: jp's pin is tinted and jp is not selected.
    CardRig rig({{"Auto", "jp"}, {"Sel", "hk"}}, delays);
    // One row for a card type, always in the same order: hk in Sel, the group Auto in Sel, jp in
    // Auto. The checks below rely on that order.
    auto gridOf = [](ProxyCardType type) {
      Proxy hk, jp, aut;
      hk.name = "hk";
      hk.type = "Shadowsocks";
      jp.name = "jp";
      jp.type = "Shadowsocks";
      aut.name = "Auto";
      aut.type = "URLTest";
      // Each card in a grid cell of its type, as the grids place it.
      auto cell = [type](tk::ViewPtr card) -> tk::ViewPtr {
        // The cell's height depends on the build context, which exists only once the view is built
        // under the theme, hence the Builder.
        return tk::mk<tk::Builder>([card, type](tk::BuildContext& ctx) -> tk::ViewPtr {
          return tk::mk<tk::SizedBox>(170, proxyCardHeight(ctx, type), card);
        });
      };
      auto r1 = tk::mk<tk::Row>(tk::Views{cell(tk::mk<ProxyCard>("Sel", hk, GroupType::Selector, type)),
                                          cell(tk::mk<ProxyCard>("Sel", aut, GroupType::Selector, type)),
                                          cell(tk::mk<ProxyCard>("Auto", jp, GroupType::URLTest, type))});
      // Three cells of 170 with two gaps of 8 make 526; with 16 of padding on both sides the row
      // needs 558 and just fits the 560 wide window. Wider cells or gaps would overflow.
      r1->spacing = 8;
      r1->crossAxisAlignment = tk::CrossAxisAlignment::start;
      return r1;
    };
    auto col = tk::mk<tk::Column>(tk::Views{gridOf(ProxyCardType::loose), gridOf(ProxyCardType::standard), gridOf(ProxyCardType::compact)});
    col->spacing = 8;
    col->crossAxisAlignment = tk::CrossAxisAlignment::start;
    rig.show(col, b);
    const QImage img = rig.t.renderToImage();
    img.save(kstest::galleryFolder("proxies/cards") + (dark ? "/cards_dark.png" : "/cards_light.png"));

    // The content sits inside each cell with even room above the name and below the delay text.
    auto cards = rig.t.elements(tk::test::byType<ProxyCard>());
    // Three card types with three cards each. The loop below takes i % 3 as the place within a
    // row, so a different count would pair cards with the wrong texts.
    ASSERT_EQ(cards.size(), 9u);
    // Matches by identity, because the same names and delays appear in several cards and a search
    // by text would be ambiguous.
    auto rectOf = [&](tk::Element* e) { return rig.t.globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; })); };
    const char* names[] = {"hk", "Auto", "jp"};
    // The null marks the Auto card, which the loop skips.
    const char* delays[] = {"45 ms", nullptr, "700 ms"};
    for (size_t i = 0; i < cards.size(); ++i) {
      if (!delays[i % 3]) continue;
      const tk::Rect card = rectOf(cards[i]);
      tk::Rect name, delay;
      for (tk::Element* e : rig.t.elements(tk::test::byText(names[i % 3]))) {
        const tk::Rect r = rectOf(e);
        // The same text appears once in each of the three rows, and the vertical range picks the
        // right one; within a row the names differ, so left and right need no check. Half a pixel
        // is allowed at the bottom for rounding.
        if (r.top >= card.top && r.bottom <= card.bottom + 0.5) name = r;
      }
      for (tk::Element* e : rig.t.elements(tk::test::byText(delays[i % 3]))) {
        const tk::Rect r = rectOf(e);
        if (r.top >= card.top && r.bottom <= card.bottom + 0.5) delay = r;
      }
      // When no text lies inside the card, the rectangle keeps its default of zero height and the
      // case stops here, before the margins are compared.
      ASSERT_GT(name.height(), 0) << "card " << i;
      ASSERT_GT(delay.height(), 0) << "card " << i;
      // The gap above the name and the gap below the delay text may differ by at most 6, and the
      // next check wants at least 2 above, so content pressed against the edge fails even when it
      // is even.
      EXPECT_NEAR(name.top - card.top, card.bottom - delay.bottom, 6) << "card " << i;
      EXPECT_GE(name.top - card.top, 2) << "card " << i;
    }
    // Selected: hk in Sel (check badge); fixed but not in use: jp in Auto (tonal pin).
    auto badges = rig.t.elements(tk::test::byType<tessel::SelectionBadge>());
    // One card per row has each kind of badge, so the three rows give 3 solid and 3 tonal. Auto in
    // Sel has none, being neither the group's proxy nor fixed.
    int solid = 0, tonal = 0;
    // The cast holds because the finder returned elements of this view type; the conditional picks
    // which counter is raised.
    for (tk::Element* e : badges) (static_cast<const tessel::SelectionBadge&>(e->view()).tonal ? tonal : solid)++;
    EXPECT_EQ(solid, 3);
    EXPECT_EQ(tonal, 3);
    // Semantics: buttons, selected only where the group uses the proxy.
    rig.t.dumpSemanticsTree();
    // The card's node: the nearest button above the delay text's own.
    auto selectedOf = [&](const QString& label) {
      tk::SemanticsNode* n = rig.node(label);
      // Starts at the parent, since the delay text is a button itself and would otherwise answer
      // for the card. A missing label or a missing outer button gives false.
      for (n = n ? n->parent : nullptr; n; n = n->parent)
        if (n->config.isButton) return n->config.isSelected;
      return false;
    };
    EXPECT_TRUE(selectedOf("45 ms"));
    // jp is fixed in Auto but the group still uses hk, so the card must not be announced as
    // selected.
    EXPECT_FALSE(selectedOf("700 ms"));
    // The loose card's kind line names the proxy behind the group.
    EXPECT_TRUE(rig.t.exists(tk::test::byText("URLTest(hk)")));
  }
}

TEST(CardFocus, TabSkipsTheDelayTextAndRightArrowReachesIt) {
  DelayMap delays;
  delays.insert(kUrl, row({{"jp", 90}, {"hk", 45}}));
  CardRig rig({}, delays);
  Proxy hk, jp;
  hk.name = "hk";
  hk.type = "Shadowsocks";
  jp.name = "jp";
  jp.type = "Shadowsocks";
  auto r = tk::mk<tk::Row>(tk::Views{sized(tk::mk<ProxyCard>("Sel", hk, GroupType::Selector, ProxyCardType::standard), 200),
                                     sized(tk::mk<ProxyCard>("Sel", jp, GroupType::Selector, ProxyCardType::standard), 200)});
  r->spacing = 8;
  rig.show(r);
  auto delayFocused = [&] {
    // Nothing may have focus at all, which counts as not being on the delay text. The node is
    // recognised by its debug label, so renaming that label breaks this test.
    tk::FocusNode* f = tk::FocusManager::instance().primaryFocus();
    return f && f->debugLabel == QStringLiteral("delay text");
  };
  // Two cards are on screen, so four presses are more than one per card and give a delay text in
  // the Tab order the chance to be reached.
  for (int i = 0; i < 4; ++i) {
    rig.t.sendKey(Qt::Key_Tab);
    rig.t.pumpAndSettle();
    EXPECT_FALSE(delayFocused()) << "Tab " << i;
  }
  // Back on a card, Right moves into its delay text and draws the ring.
  const QImage before = rig.t.renderToImage();
  // The picture before was taken with the focus still outside the delay text, so the key press is
  // the one input between the two pictures.
  rig.t.sendKey(Qt::Key_Right);
  rig.t.pumpAndSettle();
  EXPECT_TRUE(delayFocused());
  const QImage after = rig.t.renderToImage();
  after.save(kstest::galleryFolder("proxies/cards") + "/delay_focused.png");
  EXPECT_NE(before, after) << "a focus ring appears";
}

}  // namespace
}  // namespace ks::views

namespace ks::views {

TEST(CardIndex, FindsAProxyByItsNameAndTheLastOfDuplicates) {
  QList<Proxy> proxies;
  // "a" stands at 0 and again at 2, so the finder has to answer 2 for it.
  for (const char* name : {"a", "b", "a", "c"}) {
    Proxy p;
    p.name = name;
    proxies.append(p);
  }
  const auto find = proxyIndexFinder(proxies);
  // No index is expected for an unknown name, for a key holding a number instead of a string, and
  // for a null key; the finder must accept all three.
  struct Case { tk::KeyPtr key; std::optional<int> index; };
  const Case cases[] = {
      {tk::valueKey(QString("b")), 1}, {tk::valueKey(QString("a")), 2}, {tk::valueKey(QString("c")), 3},
      {tk::valueKey(QString("x")), std::nullopt}, {tk::valueKey(7), std::nullopt}, {nullptr, std::nullopt},
  };
  // A null key cannot describe itself, so the failure message names it separately.
  for (const auto& c : cases) EXPECT_EQ(find(c.key), c.index) << (c.key ? c.key->describe().toStdString() : "null");
}

}  // namespace ks::views
