/*
 * Checks what reads of the inherited scopes return inside and outside a scope, and which changes
 * rebuild the reader. A Probe under a scope runs a lambda against its build context, and the
 * lambda copies what it reads into locals of the test. The same Probe object is shown again under
 * a new scope object, so its build count rises only when the scope notifies it. The later tests do
 * the same with localized labels, and with metrics taken from platform settings.
 */
#include "tests/tessel_ui/support/element_tree.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/theme/ui_localizations.h"
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/text_scaler.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/localizations.h"

#include <gtest/gtest.h>

#include <functional>

namespace tessel {
namespace {

// Runs a read against its context on every build and counts the builds.
class Probe : public tk::StatelessView {
 public:
  // The lambda usually captures test locals by reference, so they must live as long as the tree
  // can still build the probe.
  explicit Probe(std::function<void(tk::BuildContext&)> f) : read(std::move(f)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override {
    ++builds;
    read(ctx);
    // No child: the probe is the leaf of the tree under test.
    return nullptr;
  }
  std::function<void(tk::BuildContext&)> read;
  // Mutable because build is const, yet has to count.
  mutable int builds = 0;
};

// A root that shows whatever view it is given.
using testing::Tree;

TEST(Theme, OfFallsBackToOneSharedTheme) {
  ThemeDataPtr seen;
  auto probe = tk::mk<Probe>([&](tk::BuildContext& c) { seen = Theme::of(c); });
  Tree t;
  t.show(probe);
  // Compares pointers, so a second theme with the same content would not pass.
  EXPECT_EQ(seen, ThemeData::fallback());
  EXPECT_EQ(seen->colorScheme(), defaultColorScheme(Brightness::light));
  EXPECT_EQ(seen->bodyTextStyle().families->first(), "Segoe UI");
}

TEST(Theme, DependentsRebuildWhenTheThemeObjectChanges) {
  ThemeDataPtr seen;
  IconThemeData icons;
  auto probe = tk::mk<Probe>([&](tk::BuildContext& c) {
    seen = Theme::of(c);
    icons = IconThemeScope::of(c);
  });
  ThemeDataOptions dark;
  dark.brightness = Brightness::dark;
  // a and b come from the same defaults and differ only in identity, which is what the second
  // rebuild below depends on.
  ThemeDataPtr a = ThemeData::create(), b = ThemeData::create(), d = ThemeData::create(dark);
  Tree t;
  t.show(tk::mk<Theme>(a, probe));
  EXPECT_EQ(seen, a);
  EXPECT_EQ(probe->builds, 1);
  // No icon scope is in the tree, so the icon colour comes from the theme: translucent black for a
  // light one, white for the dark one further down.
  EXPECT_EQ(icons.color, colorOf(0xDD000000u));
  t.show(tk::mk<Theme>(a, probe));  // same object: nothing to do
  EXPECT_EQ(probe->builds, 1);
  t.show(tk::mk<Theme>(b, probe));  // equal content, different object
  EXPECT_EQ(probe->builds, 2);
  EXPECT_EQ(seen, b);
  t.show(tk::mk<Theme>(d, probe));
  EXPECT_EQ(seen, d);
  EXPECT_EQ(icons.color, tk::colors::white);

  tk::TextStyle body;
  auto styleProbe = tk::mk<Probe>([&](tk::BuildContext& c) { body = AppTextStyles::of(c, AppTextStyle::body); });
  Tree t2;
  t2.show(tk::mk<Theme>(d, styleProbe));
  EXPECT_EQ(body.color, d->colorScheme()->onSurface);
  EXPECT_EQ(body.fontSize, 17);

  InheritedTheme captured(d, nullptr);
  // wrap must give back a Theme that carries the captured data, so that a child placed elsewhere
  // still reads the same theme. The cast yields null for any other view type.
  auto wrapped = std::dynamic_pointer_cast<const Theme>(captured.wrap(probe));
  ASSERT_TRUE(wrapped);
  EXPECT_EQ(wrapped->data, d);
}

TEST(Scopes, DefaultsOutsideAnyScope) {
  // Each local starts at a value other than the expected default, so a read that left it untouched
  // would fail. The two pointers made from 1 are markers for comparison and must not be
  // dereferenced.
  double bottom = -1;
  std::optional<double> top = 1, bar = 1;
  bool active = false;
  std::optional<ListInsets> insets = ListInsets{};
  const EmojiFont* emoji = reinterpret_cast<const EmojiFont*>(1);
  ListTextScale scale = ListTextScale::compact;
  const SheetProvider* sheet = reinterpret_cast<const SheetProvider*>(1);
  auto probe = tk::mk<Probe>([&](tk::BuildContext& c) {
    bottom = BottomInsetScope::of(c);
    top = TopInsetScope::of(c);
    bar = FloatingBarScope::of(c);
    active = PageActivityScope::isActiveOf(c);
    insets = ViewScope::listInsetsOf(c);
    emoji = EmojiFont::of(c);
    scale = ListTextScope::of(c);
    sheet = SheetProvider::of(c);
    // With no scope to receive it, the filter is dropped without an exception; a throw here would
    // escape from the build.
    RecordFilterScope<QString>::add(c, "ignored");
    // These three reads have no default to fall back on and throw instead. The exception is caught
    // inside the lambda, so the build itself completes.
    EXPECT_THROW(MeasureScope::of(c), std::logic_error);
    EXPECT_THROW(ViewScope::isMobileOf(c), std::logic_error);
    EXPECT_THROW(ViewScope::windowControlsOf(c), std::logic_error);
  });
  Tree t;
  t.show(probe);
  EXPECT_EQ(bottom, 0);
  EXPECT_FALSE(top);
  EXPECT_FALSE(bar);
  EXPECT_TRUE(active);
  EXPECT_FALSE(insets);
  EXPECT_EQ(emoji, nullptr);
  EXPECT_EQ(scale, ListTextScale::regular);
  EXPECT_EQ(sheet, nullptr);
}

TEST(Scopes, ValueScopesNotifyOnChange) {
  double bottom = 0;
  auto probe = tk::mk<Probe>([&](tk::BuildContext& c) { bottom = BottomInsetScope::of(c); });
  Tree t;
  t.show(tk::mk<BottomInsetScope>(10.0, probe));
  EXPECT_EQ(bottom, 10);
  // A new scope object with an equal value: the values are compared, so the reader is left alone.
  t.show(tk::mk<BottomInsetScope>(10.0, probe));
  EXPECT_EQ(probe->builds, 1);
  t.show(tk::mk<BottomInsetScope>(24.0, probe));
  EXPECT_EQ(probe->builds, 2);
  EXPECT_EQ(bottom, 24);

  std::vector<QString> added;
  auto filterProbe = tk::mk<Probe>([&](tk::BuildContext& c) { RecordFilterScope<QString>::add(c, "host:a"); });
  Tree t2;
  // add hands the filter to the callback of the enclosing scope. It runs during the build, so the
  // vector is already filled when show returns.
  t2.show(tk::mk<RecordFilterScope<QString>>([&](const QString& f) { added.push_back(f); }, filterProbe));
  EXPECT_EQ(added, std::vector<QString>{"host:a"});

  ListTextScale scale = ListTextScale::regular;
  auto listProbe = tk::mk<Probe>([&](tk::BuildContext& c) { scale = ListTextScope::of(c); });
  Tree t3;
  // The scope takes no scale argument; being inside it is what makes the scale compact.
  t3.show(tk::mk<ListTextScope>(listProbe));
  EXPECT_EQ(scale, ListTextScale::compact);
}

TEST(Scopes, EmojiFontAndSheetNotifyRules) {
  // Two objects with the same pattern text. The font scope compares the pointers, not the text, so
  // callers should share one pattern object to avoid needless rebuilds.
  auto pattern = std::make_shared<const QRegularExpression>("\\p{So}");
  auto samePattern = std::make_shared<const QRegularExpression>("\\p{So}");
  auto probe = tk::mk<Probe>([&](tk::BuildContext& c) { EmojiFont::of(c); });
  Tree t;
  t.show(tk::mk<EmojiFont>("Twemoji", pattern, probe));
  t.show(tk::mk<EmojiFont>("Twemoji", pattern, probe));
  EXPECT_EQ(probe->builds, 1);
  t.show(tk::mk<EmojiFont>("Twemoji", samePattern, probe));  // another pattern object
  EXPECT_EQ(probe->builds, 2);
  // Only the family name differs from the last scope, and that alone is enough to notify.
  t.show(tk::mk<EmojiFont>("Noto Color Emoji", samePattern, probe));
  EXPECT_EQ(probe->builds, 3);

  // One callback object is reused across shows. A callback made anew, even from an identical
  // lambda, counts as a change, so a handler built on each rebuild would notify every time.
  tk::Fn<void()> close([] {});
  auto sheetProbe = tk::mk<Probe>([&](tk::BuildContext& c) { SheetProvider::of(c); });
  Tree t2;
  t2.show(tk::mk<SheetProvider>(SheetType::bottomSheet, nullptr, close, sheetProbe));
  t2.show(tk::mk<SheetProvider>(SheetType::bottomSheet, nullptr, close, sheetProbe));
  EXPECT_EQ(sheetProbe->builds, 1);
  t2.show(tk::mk<SheetProvider>(SheetType::bottomSheet, nullptr, tk::Fn<void()>([] {}), sheetProbe));
  EXPECT_EQ(sheetProbe->builds, 2);
  // The sheet type and the close handler both differ from the scope shown before, yet the reader
  // rebuilds once. This also shows that the result of copyWith works as a scope in its own right.
  t2.show(tk::mk<SheetProvider>(SheetType::sideSheet, nullptr, close, sheetProbe)->copyWith(sheetProbe, nullptr, close));
  EXPECT_EQ(sheetProbe->builds, 3);
}

TEST(ViewScope, NotifiesPerAspect) {
  auto sizeProbe = tk::mk<Probe>([](tk::BuildContext& c) { ViewScope::sizeOf(c); });
  auto insetsProbe = tk::mk<Probe>([](tk::BuildContext& c) { ViewScope::listInsetsOf(c); });
  auto mobileProbe = tk::mk<Probe>([](tk::BuildContext& c) { ViewScope::isMobileOf(c); });
  // Passing false reads the flag without registering a dependency, so later changes do not reach
  // this probe.
  auto quietProbe = tk::mk<Probe>([](tk::BuildContext& c) { ViewScope::isMobileOf(c, false); });
  auto controlsProbe = tk::mk<Probe>([](tk::BuildContext& c) { EXPECT_EQ(ViewScope::windowControlsOf(c), tk::Size(0, 0)); });
  // One scope per probe keeps the test independent of multi-child views.
  Tree ts, ti, tm, tq, tc;
  // All five trees get the same width and flag on every call, so differences between the build
  // counts come from the aspect each probe reads.
  auto show = [&](double w, bool mobile) {
    ts.show(tk::mk<ViewScope>(tk::Size(w, 600), mobile, tk::Size(0, 0), sizeProbe));
    ti.show(tk::mk<ViewScope>(tk::Size(w, 600), mobile, tk::Size(0, 0), insetsProbe));
    tm.show(tk::mk<ViewScope>(tk::Size(w, 600), mobile, tk::Size(0, 0), mobileProbe));
    tq.show(tk::mk<ViewScope>(tk::Size(w, 600), mobile, tk::Size(0, 0), quietProbe));
    tc.show(tk::mk<ViewScope>(tk::Size(w, 600), mobile, tk::Size(0, 0), controlsProbe));
  };
  show(500, false);
  show(450, false);  // inside one band: the insets stay (20, 20)
  EXPECT_EQ(sizeProbe->builds, 2);
  EXPECT_EQ(insetsProbe->builds, 1);
  EXPECT_EQ(mobileProbe->builds, 1);
  // 401 lies in the (20, 16) band and 399 in (16, 16), so both steps change the insets: 1 + 2 = 3
  // builds. The size changes twice as well: 2 + 2 = 4.
  show(401, false);
  show(399, false);
  EXPECT_EQ(sizeProbe->builds, 4);
  EXPECT_EQ(insetsProbe->builds, 3);
  // The width stays at 399 and only the flag flips, so the size reader must stay at 4 builds while
  // the mobile reader goes to 2.
  show(399, true);
  EXPECT_EQ(mobileProbe->builds, 2);
  EXPECT_EQ(quietProbe->builds, 1);  // a plain read does not rebuild
  // The window controls size is the same in every show, so its reader never rebuilds after the
  // first build.
  EXPECT_EQ(controlsProbe->builds, 1);
  EXPECT_EQ(sizeProbe->builds, 4);
}

TEST(MeasureScope, PublishesTheMeasureAndNotifiesByIdentity) {
  // Each call returns a new Measure with the same behaviour, which lets the test change identity
  // without changing any height. The width is a constant because only line heights matter here.
  auto makeMeasure = [] {
    return std::make_shared<const Measure>(tk::TextScaler{}, ThemeData::fallback(), QLocale("en"),
                                           [](const TextDescription& d, const tk::TextScaler&, const QLocale&) {
                                             return tk::Size(10, d.style.fontSize.value_or(14) * d.style.height.value_or(1));
                                           });
  };
  double rowHeight = 0;
  auto probe = tk::mk<Probe>([&](tk::BuildContext& c) { rowHeight = listRowHeightOf(c); });
  MeasurePtr m = makeMeasure();
  Tree t;
  t.show(tk::mk<MeasureScope>(m, probe));
  // One body line, 17 × 22/17 = 22, plus 31 of fixed row space.
  EXPECT_DOUBLE_EQ(rowHeight, 22 + 31);
  t.show(tk::mk<MeasureScope>(m, probe));
  EXPECT_EQ(probe->builds, 1);
  // The heights are unchanged, but the object is another one, so the reader rebuilds. Keep one
  // Measure for as long as its inputs hold.
  t.show(tk::mk<MeasureScope>(makeMeasure(), probe));
  EXPECT_EQ(probe->builds, 2);
  // Inside a list text scope the compact title role decides.
  Tree t2;
  t2.show(tk::mk<MeasureScope>(m, tk::mk<ListTextScope>(probe)));
  EXPECT_DOUBLE_EQ(rowHeight, 20 + 31);
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

class EnglishLabels : public UiLocalizations {
 public:
  QString close() const override { return "Close"; }
  QString select() const override { return "Select"; }
  QString more() const override { return "More"; }
  QString cancel() const override { return "Cancel"; }
  QString search() const override { return "Search"; }
  QString sort() const override { return "Sort"; }
  QString back() const override { return "Back"; }
  QString hidePassword() const override { return "Hide password"; }
  QString showPassword() const override { return "Show password"; }
  QString submit() const override { return "Submit"; }
  QString reset() const override { return "Reset"; }
  QString noSearchResults() const override { return "No results"; }
  QString clearSearch() const override { return "Clear search"; }
  QString dialog() const override { return "Dialog"; }
  QString showMore() const override { return "Show more"; }
  QString showLess() const override { return "Show less"; }
};

class EnglishLabelsDelegate : public tk::LocalizationsDelegate<UiLocalizations> {
 public:
  // Goes by language alone, so en_US and en_GB both get labels while de_DE gets none.
  bool isSupported(const QLocale& l) const override { return l.language() == QLocale::English; }
  std::shared_ptr<const void> load(const QLocale&) const override {
    // The pointer is made a UiLocalizations pointer before its type is erased. A void pointer may
    // only be cast back to the type it was erased from, so erasing an EnglishLabels pointer would
    // break a reader that casts to UiLocalizations.
    return std::shared_ptr<const UiLocalizations>(std::make_shared<EnglishLabels>());
  }
};

// Puts the child under one locale with the English delegate as its only source of labels.
tk::ViewPtr labelled(const char* locale, tk::ViewPtr child) {
  return tk::mk<tk::Localizations>(QLocale(locale), std::vector<tk::DelegatePtr>{std::make_shared<EnglishLabelsDelegate>()},
                                   std::move(child));
}

TEST(Scopes, LabelsAndPresence) {
  QString search;
  tk::AnimationPtr presence = std::make_shared<tk::AlwaysStoppedAnimation>(1.0);
  tk::AnimationPtr seen;
  auto probe = tk::mk<Probe>([&](tk::BuildContext& c) {
    // The label read throws when the locale has no labels. Catching it here lets the same probe
    // build under German and still reach the presence read below.
    try {
      search = uiLocalizationsOf(c).search();
    } catch (const std::logic_error&) {
      search = "none";
    }
    seen = ActivityPresence::maybeOf(c);
  });
  Tree t;
  t.show(labelled("en_US", tk::mk<ActivityPresence>(presence, probe)));
  EXPECT_EQ(search, "Search");
  // The scope hands out the very animation object it was given.
  EXPECT_EQ(seen, presence);
  t.show(labelled("en_GB", tk::mk<ActivityPresence>(presence, probe)));
  EXPECT_EQ(probe->builds, 2);  // labels loaded again for the new locale
  t.show(labelled("de_DE", tk::mk<ActivityPresence>(presence, probe)));
  EXPECT_EQ(search, "none");  // no labels for German
  auto outside = tk::mk<Probe>([&](tk::BuildContext& c) {
    // Without any Localizations above, the label read throws, whereas the presence read returns
    // null. That is the difference callers have to allow for.
    EXPECT_THROW(uiLocalizationsOf(c), std::logic_error);
    EXPECT_EQ(ActivityPresence::maybeOf(c), nullptr);
  });
  Tree t2;
  t2.show(outside);
  EXPECT_EQ(outside->builds, 1);
}

}  // namespace
}  // namespace tessel

#include "tessel_ui/theme/kit_scopes.h"

namespace tessel {
namespace {

TEST(ContextMetrics, FollowTheTextScaleAndTheViewWidth) {
  struct Case { double width, scale; ListInsets insets; double edge, map16; tk::EdgeInsets header; };
  // The second row tells the two insets apart: the header takes 16, the second of (20, 16). Its
  // text scale of 1.4 becomes 1.2, which does not enlarge the padding. In the third row 0.8
  // becomes 0.9, giving 16 × 0.9 = 14.4 and 35 × 0.9 = 31.5.
  const Case cases[] = {
      {500, 1.0, {20, 20}, 6, 16, tk::EdgeInsets::only(20, 35, 20, 6)},
      {401, 1.4, {20, 16}, 4, 16, tk::EdgeInsets::only(16, 35, 16, 6)},
      {390, 0.8, {16, 16}, 7, 14.4, tk::EdgeInsets::only(14.4, 31.5, 14.4, 5.4)},
  };
  for (const auto& c : cases) {
    ListInsets insets;
    double edge = 0, map16 = 0;
    tk::EdgeInsets header, info;
    auto probe = tk::mk<Probe>([&](tk::BuildContext& ctx) {
      insets = listInsetsOf(ctx);
      edge = ContextMetrics::minIconButtonEdgeInsetOf(ctx);
      map16 = ContextMetrics::mAp(16, ctx);
      header = ContextMetrics::listHeaderPaddingOf(ctx);
      info = ContextMetrics::baseInfoEdgeInsetsOf(ctx);
    });
    PlatformSettings p;
    p.size = {c.width, 800};
    p.textScaleFactor = c.scale;
    Tree t;
    // No view scope is present, so the insets have to come from the width in the platform
    // settings.
    t.show(tk::mk<PlatformSettingsScope>(p, probe));
    EXPECT_EQ(insets, c.insets) << c.width;
    EXPECT_DOUBLE_EQ(edge, c.edge);
    EXPECT_DOUBLE_EQ(map16, c.map16);
    EXPECT_NEAR(header.left, c.header.left, 1e-12);
    EXPECT_NEAR(header.top, c.header.top, 1e-12);
    EXPECT_NEAR(header.bottom, c.header.bottom, 1e-12);
    EXPECT_EQ(info, tk::EdgeInsets::all(c.map16));
  }
  // A view scope decides the insets before the width does.
  ListInsets insets;
  auto probe = tk::mk<Probe>([&](tk::BuildContext& ctx) { insets = listInsetsOf(ctx); });
  PlatformSettings narrow;
  narrow.size = {300, 800};
  Tree t;
  // The settings' width of 300 alone would give (16, 16); the 500 of the inner view scope gives
  // (20, 20).
  t.show(tk::mk<PlatformSettingsScope>(narrow, tk::mk<ViewScope>(tk::Size(500, 800), false, tk::Size(), probe)));
  EXPECT_EQ(insets, (ListInsets{20, 20}));
}

}  // namespace
}  // namespace tessel
