/*
 * Builds the appearance page as a scrolling column of sections, most of which let the user pick a
 * setting from small preview screens. A section watches the settings it shows, draws its choices
 * from them, and writes a pick back through updateTheme or updateAppSetting; the changed store
 * then rebuilds whatever watches that field. The text size section differs in that it keeps a drag
 * in local state and stores the factor when the drag ends. The helpers for the reset button, the
 * raised card and the two writes are shared with sections defined elsewhere.
 */
#include "verdane/views/tools/theme_view.h"

#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/tween_animation_builder.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/controls/tonal_button.h"
#include "tessel_ui/controls/segmented_control.h"
#include "tessel_ui/controls/slider.h"
#include "tessel_ui/surfaces/elastic_press.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/list_item.h"
#include "verdane/widgets/preview_choice.h"
#include "verdane/views/tools/mini_screen.h"
#include "verdane/views/tools/theme_glyphs.h"
#include "verdane/views/tools/theme_items.h"

#include <cmath>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
using widgets::Info;
using widgets::MiniScreenThumb;
using widgets::PreviewChoice;
using widgets::PreviewChoiceGroup;
namespace ctxx = tessel::BuildContextExtension;
namespace Styles = tessel::AppTextStyles;

// The edit works on a copy of the value the notifier holds at the time of the write, not on one
// watched during an earlier build, so a field changed in between is not put back. The inner lambda
// refers to `edit` by reference and therefore has to run before this function returns.
void updateTheme(sc::Container& container, const std::function<void(ThemeProps&)>& edit) {
  container.notifier(themeSettingProvider)->update([&](const ThemeProps& current) {
    ThemeProps next = current;
    edit(next);
    return next;
  });
}

// Same copy, edit and return as updateTheme, but on the app settings, which hold the floating bar
// and the tab animation. Picking the wrong one of the two does not compile, as the edit takes a
// different type.
void updateAppSetting(sc::Container& container, const std::function<void(AppSettingProps&)>& edit) {
  container.notifier(appSettingProvider)->update([&](const AppSettingProps& current) {
    AppSettingProps next = current;
    edit(next);
    return next;
  });
}

// The button shows a glyph and no text, so the one localized label serves both as its tooltip and
// as its semantics label.
ViewPtr resetButton(tk::BuildContext& ctx, tk::Fn<void()> onPressed) {
  const QString label = widgets::AppContextExtension::appLocalizations(ctx).reset();
  auto button = mk<tessel::IconButton>(mk<tessel::GlyphIcon>(themeGlyphs::reset()), std::move(onPressed));
  button->tooltip = label;
  tk::SemanticsConfiguration sem;
  sem.isButton = true;
  sem.label = label;
  return mk<tk::Semantics>(sem, mk<tessel::TonalButtonTheme>(tessel::TonalButtonSize::section, mk<tessel::ElasticPress>(button)));
}

// The padding sits inside the fill and the fill inside the clip, so the colour reaches the card's
// edge and is cut to the rounded corners. The colour depends on the surface `ctx` lies on, so pass
// the context of the place where the card goes.
ViewPtr raisedCard(tk::BuildContext& ctx, ViewPtr child, double radius, tk::EdgeInsets padding) {
  const tk::Color color = tessel::surfaceLevelColorOf(tessel::SurfaceScope::raisedOf(ctx), ctxx::colorScheme(ctx));
  auto filled = mk<tk::ColoredBox>(color, mk<tk::Padding>(padding, std::move(child)));
  return tk::ClipRSuperellipse(tk::BorderRadius::circular(radius), filled);
}

// A custom factor is returned as stored. The system's is held to 0.8 to 1.4, the range of the
// slider that displays it: a system factor of 2.0 is shown as 1.4. Change these bounds together
// with the slider's min and max.
double shownTextScale(bool custom, double stored, double system) {
  return custom ? stored : std::clamp(system, 0.8, 1.4);
}

// Rounds instead of truncating because a factor such as 1.15 times 100 comes out just below 115 in
// floating point and would otherwise read 114%.
QString textScalePercent(double scale) { return QString::number(std::lround(scale * 100)) + QStringLiteral("%"); }

namespace {

bool watchFloating(tk::WatchRef& ref) {
  return ref.watch(sc::select(appSettingProvider, [](const AppSettingProps& p) { return p.floatingNavigationBar; }));
}
// Folds the standard and ultra modes into one answer, so the selected value stays true when the
// user moves between those two.
bool watchGlass(tk::WatchRef& ref) {
  return ref.watch(sc::select(themeSettingProvider, [](const ThemeProps& t) { return t.liquidGlass != LiquidGlassMode::none; }));
}

// Watches through `ref`, so call it during a build. An empty `pureBlack` is passed on as empty and
// leaves that choice to watchScheme; a given value fixes it for this one scheme.
tessel::ColorSchemePtr schemeOfRequest(tk::WatchRef& ref, Brightness b, std::optional<bool> pureBlack = {}) {
  ColorSchemeRequest r;
  r.brightness = b;
  r.pureBlack = pureBlack;
  return watchScheme(ref, r);
}

std::shared_ptr<MiniScreenThumb> thumb(ViewPtr screen) { return mk<MiniScreenThumb>(std::move(screen)); }

// Picks between the system, light and dark modes. The previews follow the current bar style and
// glass setting, so changes made in those sections show up here too.
class ThemeModeItem : public tk::ConsumerView {
 public:
  ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    const AppLocalizations& l = textsOf(ctx);
    const ThemeMode mode = ref.watch(sc::select(themeSettingProvider, [](const ThemeProps& t) { return t.themeMode; }));
    const bool floating = watchFloating(ref), glass = watchGlass(ref);
    // Both screens are used twice: as the thumb of their own choice and as one half of the split
    // screen that stands for the system choice.
    auto light = restingMiniScreen(schemeOfRequest(ref, Brightness::light), floating, glass);
    auto dark = restingMiniScreen(schemeOfRequest(ref, Brightness::dark), floating, glass);
    // The callback runs after this build is over, so it keeps a pointer to the container instead
    // of `ref`. The container has to outlive the section.
    sc::Container* c = &ref.container();
    std::vector<PreviewChoice<ThemeMode>> choices{
        {ThemeMode::system, l.auto_(), thumb(mk<widgets::MiniSplitScreen>(light, dark))},
        {ThemeMode::light, l.light(), thumb(light)},
        {ThemeMode::dark, l.dark(), thumb(dark)}};
    return mk<PreviewChoiceGroup<ThemeMode>>(Info{l.themeMode(), themeGlyphs::themeMode()}, choices, mode, [c](const ThemeMode& m) {
      updateTheme(*c, [m](ThemeProps& t) { t.themeMode = m; });
    });
  }
};

// Picks whether dark schemes use pure black. Both previews are dark even while the app is light,
// and both pass an explicit value, so they keep their difference whichever option is stored.
class PureBlackItem : public tk::ConsumerView {
 public:
  ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    const AppLocalizations& l = textsOf(ctx);
    const bool pure = ref.watch(sc::select(themeSettingProvider, [](const ThemeProps& t) { return t.pureBlack; }));
    const bool floating = watchFloating(ref), glass = watchGlass(ref);
    sc::Container* c = &ref.container();
    std::vector<PreviewChoice<bool>> choices{
        {false, l.standard(), thumb(restingMiniScreen(schemeOfRequest(ref, Brightness::dark, false), floating, glass))},
        {true, l.pureBlack(), thumb(restingMiniScreen(schemeOfRequest(ref, Brightness::dark, true), floating, glass))}};
    return mk<PreviewChoiceGroup<bool>>(Info{l.pureBlackMode(), themeGlyphs::pureBlack()}, choices, pure, [c](const bool& v) {
      updateTheme(*c, [v](ThemeProps& t) { t.pureBlack = v; });
    });
  }
};

// Picks between the floating and the docked bar, previewed in the scheme now in force. This choice
// is an app setting, not a theme setting.
class NavigationBarItem : public tk::ConsumerView {
 public:
  ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    const AppLocalizations& l = textsOf(ctx);
    const bool floating = watchFloating(ref), glass = watchGlass(ref);
    const tessel::ColorSchemePtr scheme = tessel::Theme::of(ctx)->colorScheme();
    sc::Container* c = &ref.container();
    // The glass setting reaches the floating preview alone; the docked one is drawn without glass
    // even when glass is on.
    std::vector<PreviewChoice<bool>> choices{{true, l.floating(), thumb(restingMiniScreen(scheme, true, glass))},
                                             {false, l.docked(), thumb(restingMiniScreen(scheme, false, false))}};
    return mk<PreviewChoiceGroup<bool>>(Info{l.navigationBarStyle(), themeGlyphs::bottomBar()}, choices, floating,
                                        [c](const bool& v) { updateAppSetting(*c, [v](AppSettingProps& p) { p.floatingNavigationBar = v; }); });
  }
};

class TabAnimationItem : public tk::ConsumerView {
 public:
  ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    const AppLocalizations& l = textsOf(ctx);
    const TabAnimation current =
        ref.watch(sc::select(appSettingProvider, [](const AppSettingProps& p) { return p.tabAnimation; }));
    const bool floating = watchFloating(ref), glass = watchGlass(ref);
    const tessel::ColorSchemePtr scheme = tessel::Theme::of(ctx)->colorScheme();
    // Makes a still of the switch from page 0 to page 1 at 0.55, slightly past halfway, so that
    // slide and fade can be told apart without motion. It captures the locals by reference, which
    // is fine because it is called just below and not kept.
    auto midSwitch = [&](TabAnimation a) {
      MiniScreenLook look;
      look.scheme = scheme;
      look.floating = floating;
      look.glass = glass;
      look.fromPage = 0;
      look.page = 1;
      look.progress = 0.55;
      look.tabAnimation = a;
      return thumb(mk<MiniScreen>(look));
    };
    sc::Container* c = &ref.container();
    std::vector<PreviewChoice<TabAnimation>> choices{{TabAnimation::slide, l.slide(), midSwitch(TabAnimation::slide)},
                                                     {TabAnimation::fade, l.fade(), midSwitch(TabAnimation::fade)}};
    return mk<PreviewChoiceGroup<TabAnimation>>(Info{l.tabAnimation(), themeGlyphs::tabAnimation()}, choices, current,
                                                [c](const TabAnimation& a) { updateAppSetting(*c, [a](AppSettingProps& p) { p.tabAnimation = a; }); });
  }
};

// Picks the glass mode. Both screens are drawn with a floating bar whatever bar is stored, and
// standard and ultra share one thumb, so their labels alone tell them apart.
class LiquidGlassItem : public tk::ConsumerView {
 public:
  ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    const AppLocalizations& l = textsOf(ctx);
    const LiquidGlassMode mode = ref.watch(sc::select(themeSettingProvider, [](const ThemeProps& t) { return t.liquidGlass; }));
    const tessel::ColorSchemePtr scheme = tessel::Theme::of(ctx)->colorScheme();
    auto plain = thumb(restingMiniScreen(scheme, true, false, 1));
    auto glassy = thumb(restingMiniScreen(scheme, true, true, 1));
    sc::Container* c = &ref.container();
    std::vector<PreviewChoice<LiquidGlassMode>> choices{{LiquidGlassMode::none, l.none(), plain},
                                                        {LiquidGlassMode::standard, l.standard(), glassy},
                                                        {LiquidGlassMode::ultra, l.ultra(), glassy}};
    return mk<PreviewChoiceGroup<LiquidGlassMode>>(Info{l.liquidGlass(), themeGlyphs::liquidGlass()}, choices, mode,
                                                   [c](const LiquidGlassMode& m) { updateTheme(*c, [m](ThemeProps& t) { t.liquidGlass = m; }); });
  }
};

// A header over a single switch. This section watches nothing itself: it gives the toggle a
// `select` that runs with the toggle's own `ref`, and `onChanged` is handed the container, so no
// pointer needs capturing.
class SidebarBlurItem : public tk::StatelessView {
 public:
  ViewPtr build(tk::BuildContext& ctx) const override {
    const AppLocalizations& l = textsOf(ctx);
    auto toggle = mk<widgets::ConfigToggleItem>();
    toggle->select = [](tk::WatchRef& ref) {
      return ref.watch(sc::select(themeSettingProvider, [](const ThemeProps& t) { return t.sidebarBlur; }));
    };
    toggle->title = [](const AppLocalizations& texts) { return texts.backgroundBlur(); };
    toggle->onChanged = [](sc::Container& c, bool v) { updateTheme(c, [v](ThemeProps& t) { t.sidebarBlur = v; }); };
    auto column = mk<tk::Column>(tk::Views{mk<widgets::InfoHeader>(Info{l.sidebar(), themeGlyphs::sidebar()}),
                                           mk<tk::Padding>(widgets::pageInsets(ctx), widgets::generateGroup({toggle}))});
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    return column;
  }
};

class TextScaleFactorItem : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Chooses between the system's text size and a custom factor. Moving the slider changes `drag_`
// and rebuilds this section; the settings are written once, when the drag ends. The rest of the
// app therefore keeps its text size while the user is still sliding.
class TextScaleFactorItemState : public tk::State<TextScaleFactorItem> {
 public:
  ViewPtr build(tk::BuildContext&) override {
    // The closures keep a raw pointer to this state, so they must not be called after it is
    // destroyed. The drag value is copied instead, so the view built here shows the value of this
    // build.
    TextScaleFactorItemState* self = this;
    const std::optional<double> drag = drag_;
    return mk<tk::Consumer>([self, drag](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
      const AppLocalizations& l = textsOf(ctx);
      const TextScale stored = ref.watch(sc::select(themeSettingProvider, [](const ThemeProps& t) { return t.textScale; }));
      const double system = tk::MediaQuery::textScalerOf(ctx).textScaleFactor();
      // A drag in progress wins, then the stored custom factor, then the clamped system factor.
      // With 1.2 stored and the thumb dragged to 1.3, the pill and the sample go by 1.3 although
      // 1.2 is still stored.
      const double shown = drag.value_or(shownTextScale(stored.enable, stored.scale, system));
      const QString percent = textScalePercent(shown);
      sc::Container* c = &ref.container();

      tk::Views actions;
      // Reset is offered while a custom factor other than 1.0 is in force. It writes exactly 1.0,
      // so the comparison then fails and the button goes away; the custom mode itself stays on.
      if (stored.enable && stored.scale != 1.0)
        actions.push_back(resetButton(ctx, tk::Fn<void()>([self, c] {
          self->setState([&] { self->drag_.reset(); });
          updateTheme(*c, [](ThemeProps& t) { t.textScale.scale = 1.0; });
        })));
      auto header = mk<widgets::InfoHeader>(Info{l.textScale(), themeGlyphs::textScale()}, actions);

      auto segments = mk<tessel::SegmentedControl<bool>>(
          std::vector<std::pair<bool, QString>>{{false, l.followSystem()}, {true, l.customTextScale()}}, stored.enable,
          [self, c](const bool& v) {
            // A leftover drag value would take precedence over the new mode, so it is dropped
            // first. The write touches `enable` and not `scale`, so a factor of 1.2 comes back
            // when the user returns to custom.
            self->setState([&] { self->drag_.reset(); });
            updateTheme(*c, [v](ThemeProps& t) { t.textScale.enable = v; });
          });
      segments->size = tessel::TonalButtonSize::section;  // label-fitted, centred

      const tessel::ColorScheme& scheme = ctxx::colorScheme(ctx);
      tk::TextStyle big = Styles::of(ctx, tessel::AppTextStyle::title3);
      big.color = scheme.onSurface;
      tk::TextStyle small = Styles::of(ctx, tessel::AppTextStyle::subheadline);
      small.color = scheme.onSurfaceVariant;
      const QString previewText = l.textScalePreview();
      // Eases the sample text towards a new factor over 200 ms instead of jumping.
      auto sample = mk<tk::TweenAnimationBuilder<double>>(
          shown, tk::ms(200), [big, small, previewText](tk::BuildContext& bc, const double& factor, const ViewPtr&) -> ViewPtr {
            // Replaces the surrounding text scaler for the sample and keeps the other media data.
            // Nothing is multiplied: with 1.4 around it and 1.2 shown, the sample is drawn at 1.2,
            // not 1.68.
            tk::MediaQueryData data = tk::MediaQuery::of(bc);
            data.textScaler = tk::TextScaler{factor};
            auto aa = mk<tk::Text>(QStringLiteral("Aa"), big);
            auto line = mk<tk::Text>(previewText, small);
            auto col = mk<tk::Column>(tk::Views{aa, line});
            col->crossAxisAlignment = tk::CrossAxisAlignment::start;
            col->mainAxisSize = tk::MainAxisSize::min;
            return mk<tk::MediaQuery>(data, col);
          });
      sample->curve = tk::curves::easeOutCubic;
      // Tabular digits share one width, so the pill does not jitter between, say, 85% and 95%.
      tk::TextStyle pillStyle = tessel::TextStyleExtension::toTabular(Styles::of(ctx, tessel::AppTextStyle::subheadline, true));
      pillStyle.color = scheme.onPrimaryContainer;
      auto pill = tk::ClipRRect(tk::BorderRadius::circular(100),
                                mk<tk::ColoredBox>(scheme.primaryContainer,
                                                   mk<tk::Padding>(tk::EdgeInsets::symmetric(12, 6), mk<tk::Text>(percent, pillStyle))));
      // The pill is left out of the semantics tree; the slider below carries the same percentage
      // as its label.
      auto top = mk<tk::Row>(tk::Views{tk::Expanded(sample), mk<tk::SizedBox>(12, -1), tk::ExcludeSemantics(pill)});

      auto slider = mk<tessel::Slider>(shown);
      slider->min = 0.8;
      slider->max = 1.4;
      // Twelve steps over a span of 0.6 make 0.05 each, so the percentage moves in fives: 80%, 85%
      // and so on up to 140%.
      slider->divisions = 12;
      slider->label = percent;
      // While the system's size is followed, the slider gets no callbacks: it displays the clamped
      // system factor and cannot change the stored one.
      if (stored.enable) {
        slider->onChanged = tk::Fn<void(double)>([self](double v) { self->setState([&] { self->drag_ = v; }); });
        slider->onChangeEnd = tk::Fn<void(double)>([self, c](double v) {
          // Clearing the drag hands the display back to the stored factor, which the next
          // statement sets to the final `v`.
          self->setState([&] { self->drag_.reset(); });
          updateTheme(*c, [v](ThemeProps& t) { t.textScale.scale = v; });
        });
      }
      tk::TextStyle aSmall = Styles::of(ctx, tessel::AppTextStyle::footnote);
      aSmall.color = scheme.onSurfaceVariant;
      tk::TextStyle aLarge = Styles::of(ctx, tessel::AppTextStyle::title2);
      aLarge.color = scheme.onSurfaceVariant;
      // The slider row is laid out at factor 1.0, so its two letters keep their sizes and the
      // track its width while the text size changes. Their small and large look comes from the two
      // text styles.
      tk::MediaQueryData unscaled = tk::MediaQuery::of(ctx);
      unscaled.textScaler = tk::TextScaler{1.0};
      tk::SemanticsConfiguration sliderSem;
      sliderSem.label = l.textScale();
      auto letters = mk<tk::Row>(tk::Views{tk::ExcludeSemantics(mk<tk::Text>(QStringLiteral("A"), aSmall)),
                                           tk::Expanded(mk<tk::Semantics>(sliderSem, slider)),
                                           tk::ExcludeSemantics(mk<tk::Text>(QStringLiteral("A"), aLarge))});
      letters->spacing = 8;
      auto sliderRow = mk<tk::MediaQuery>(unscaled, letters);
      auto inner = mk<tk::Column>(tk::Views{top, mk<tk::SizedBox>(-1, 8), sliderRow});
      inner->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      inner->mainAxisSize = tk::MainAxisSize::min;
      auto card = raisedCard(ctx, inner, 24, tk::EdgeInsets{16, 14, 16, 8});

      auto body = mk<tk::Column>(tk::Views{mk<tk::Center>(segments), mk<tk::SizedBox>(-1, 8), card});
      body->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      body->mainAxisSize = tk::MainAxisSize::min;
      auto column = mk<tk::Column>(tk::Views{header, mk<tk::Padding>(widgets::pageInsets(ctx), body)});
      column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      column->mainAxisSize = tk::MainAxisSize::min;
      return column;
    });
  }

  // The factor under the user's finger, empty when no drag is going on. Ending the drag, resetting
  // and switching the mode all clear it.
  std::optional<double> drag_;
};

std::unique_ptr<tk::StateBase> TextScaleFactorItem::createState() const { return std::make_unique<TextScaleFactorItemState>(); }

}  // namespace

ViewPtr ThemeView::build(tk::BuildContext& ctx) const {
  const AppLocalizations& l = textsOf(ctx);
  // The title is copied into the closure, which may run after this function has returned.
  return mk<tk::Builder>([title = l.theme()](tk::BuildContext& inner) -> ViewPtr {
    tk::Views items{mk<ThemeLivePreview>(), mk<ThemeModeItem>(),  mk<PureBlackItem>(),     primaryColorItem(),
                    mk<NavigationBarItem>(), mk<TabAnimationItem>(), mk<LiquidGlassItem>(), mk<SidebarBlurItem>(),
                    fontFamilyItem(),        mk<TextScaleFactorItem>()};
    tk::Views spaced;
    // Puts a gap of 16 between neighbours and none after the last: the ten sections become 19
    // children.
    for (size_t i = 0; i < items.size(); ++i) {
      spaced.push_back(items[i]);
      if (i + 1 < items.size()) spaced.push_back(mk<tk::SizedBox>(-1, 16));
    }
    auto column = mk<tk::Column>(spaced);
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    // The insets are read in a builder of their own because `c` lies below the scaffold, whereas
    // `inner` lies above it and would miss insets the scaffold provides. The padding is inside the
    // list, so content can scroll through the inset areas, with 32 more left free at the bottom.
    auto padded = mk<tk::Builder>([column](tk::BuildContext& c) -> ViewPtr {
      return mk<tk::Padding>(tk::EdgeInsets{0, ctxx::appBarInset(c), 0, ctxx::bottomInset(c) + 32}, column);
    });
    (void)inner;
    return ui::baseScaffold(title, tk::ListView::children({padded}));
  });
}

}  // namespace ks::views
