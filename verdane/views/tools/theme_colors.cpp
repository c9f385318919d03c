/*
 * Builds the theme colour section: a grid of round swatches with add, edit, delete and reset, a
 * colour style row, and the sheet where a custom colour is mixed. The edits are plain functions
 * from one ThemeProps to the next, which the section's state runs inside the theme notifier's
 * update. The section watches that same setting, so a written edit comes back as a rebuild and the
 * state keeps no copy of the list. The sheet holds its colour in one notifier shared by preview
 * and palette, and reports a confirmed value when its state is disposed.
 */
#include "verdane/views/tools/theme_colors.h"
#include "verdane/models/app/enum_labels.h"

#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/transform.h"
#include "platform/toolkit/widgets/tween_animation_builder.h"
#include "platform/toolkit/widgets/wrap.h"
#include "platform/runtime/runtime.h"
#include "tessel_ui/controls/tooltip.h"
#include "tessel_ui/overlays/context_menu.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/overlays/popup_menu_action.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/press_surface.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/builders.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/theme/theme_data.h"
#include "verdane/common/panel/panel_kind.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/view_colors.h"
#include "verdane/ui/nested_sheets.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/tools/mini_screen.h"
#include "verdane/views/tools/theme_glyphs.h"
#include "verdane/views/tools/theme_items.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/hex_color_field.h"
#include "verdane/widgets/list_item.h"
#include "verdane/widgets/palette_view.h"
#include "verdane/widgets/preview_choice.h"

#include <QCoro/QCoroTask>

#include <cmath>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
namespace ctxx = tessel::BuildContextExtension;

// A colour already in the list is not appended again, but it still becomes the selected one.
ThemeProps withColorAdded(ThemeProps t, int64_t v) {
  if (!t.primaryColors.contains(v)) t.primaryColors.append(v);
  t.primaryColor = v;
  return t;
}

// Returns nullopt when nothing would change: the same colour was confirmed, or `old` is no longer
// in the list.
std::optional<ThemeProps> withColorEdited(ThemeProps t, int64_t old, int64_t v) {
  const qsizetype at = t.primaryColors.indexOf(old);
  if (v == old || at < 0) return std::nullopt;
  // Merges instead of duplicating: editing A to C in [A, B, C] drops A and leaves [B, C], while
  // editing A to D replaces in place and gives [D, B, C].
  if (t.primaryColors.contains(v)) t.primaryColors.removeAt(at);
  else t.primaryColors[at] = v;
  // The selection follows the edit, otherwise it would point at a colour that has just left the
  // list.
  if (t.primaryColor == old) t.primaryColor = v;
  return t;
}

ThemeProps withColorDeleted(ThemeProps t, int64_t c) {
  const qsizetype at = t.primaryColors.indexOf(c);
  if (at >= 0) t.primaryColors.removeAt(at);
  // Runs after the removal, so deleting the selected default colour finds it gone and ends with no
  // primary colour. Deleting another selected colour falls back to the default if the list still
  // has it. An unselected colour leaves the selection alone.
  if (t.primaryColor == c)
    t.primaryColor = t.primaryColors.contains(kDefaultPrimaryColor) ? std::optional<int64_t>(kDefaultPrimaryColor) : std::nullopt;
  return t;
}

// Replaces the whole list, so added colours are lost; theme fields other than these three keep
// their values.
ThemeProps withColorsReset(ThemeProps t) {
  t.primaryColor = kDefaultPrimaryColor;
  t.colorStyle = ColorStyle::vivid;
  t.primaryColors = defaultPrimaryColors();
  return t;
}

SwatchGrid SwatchGrid::of(double width) {
  SwatchGrid g;
  // Cells are 44 wide with at least 6 between them, so n columns need 50n - 6. A width of 300
  // gives 306 / 50, rounded down to 6 columns; a very narrow width still gets one.
  g.columns = std::max(1, int(std::floor((width + 6) / 50)));
  // Spreads the leftover width between the columns: at 300 with 6 columns, (300 - 264) / 5 = 7.2
  // becomes 7, and the row takes 299. Rounding up could exceed the width and wrap the last cell. A
  // single column has no gap to divide by, hence 0.
  g.gap = g.columns >= 2 ? std::floor((width - 44.0 * g.columns) / (g.columns - 1)) : 0;
  return g;
}

namespace {

// The cast keeps the low 32 bits, the ARGB value; settings hold colours as int64_t.
tk::Color argbColor(int64_t v) { return tk::Color::fromARGB32(uint32_t(v)); }

// The fixed size holds even without a child, which gives a plain disc.
ViewPtr circle(double size, tk::Color color, ViewPtr child = {}) {
  tk::BoxDecoration d;
  d.shape = tk::BoxShape::circle;
  d.color = color;
  return mk<tk::DecoratedBox>(d, mk<tk::SizedBox>(size, size, child ? mk<tk::Center>(child) : nullptr));
}

ViewPtr glyph(const tessel::GlyphPtr& g, double size, tk::Color color) {
  auto icon = mk<tessel::GlyphIcon>(g);
  icon->size = size;
  icon->color = color;
  return icon;
}

// One round swatch: the colour, a ring and a check mark while selected; the system swatch wears
// the eyedropper badge.
class ColorSwatch : public tk::StatelessView {
 public:
  ViewPtr build(tk::BuildContext& ctx) const override {
    const tessel::ColorScheme& scheme = ctxx::colorScheme(ctx);
    // An empty `color` marks the system swatch, which is painted with the seed passed in
    // `systemColor`.
    const tk::Color fill = color ? argbColor(*color) : systemColor;
    // Chooses a white or black check mark so that it stands out on the fill.
    const bool darkFill = tessel::ThemeData::estimateBrightnessForColor(fill) == tessel::Brightness::dark;
    tk::BoxDecoration ringDeco;
    ringDeco.shape = tk::BoxShape::circle;
    ringDeco.border = tk::BorderSide{fill, 2.5};
    // The ring stays in the tree and fades between opacity 0 and 1, so deselecting animates as
    // well as selecting.
    auto ring = mk<tk::TweenAnimationBuilder<double>>(selected ? 1.0 : 0.0, tk::ms(200),
        [ringDeco](tk::BuildContext&, const double& v, const ViewPtr&) -> ViewPtr {
          return mk<tk::Opacity>(v, mk<tk::DecoratedBox>(ringDeco, mk<tk::SizedBox>(44, 44)));
        });
    auto check = glyph(themeGlyphs::check(), 18, darkFill ? tk::colors::white : tk::colors::black);
    auto mark = mk<tk::TweenAnimationBuilder<double>>(selected ? 1.0 : 0.0, tk::ms(200),
        [check](tk::BuildContext&, const double& v, const ViewPtr&) -> ViewPtr { return tk::Transform::scale(v, check); });
    // This curve overshoots its end value before settling, so the check mark pops slightly past
    // full size; the ring's fade is left without it.
    mark->curve = tk::curves::easeOutBack;
    // The 32 disc is centred in a 44 box, which leaves 6 on each side for the ring.
    tk::Views layers{tk::PositionedFill(ring), mk<tk::Center>(circle(32, fill, mark))};
    if (!color) {
      // The outer disc of the badge takes the colour of the surface beneath the swatch. With 20
      // outside and 16 inside, it shows as a rim of 2 that separates the badge from the fill.
      const tk::Color around = tessel::surfaceLevelColorOf(tessel::SurfaceScope::raisedOf(ctx), scheme);
      const tk::Color inner = tessel::surfaceLevelColorOf(tessel::raisedLevel(tessel::SurfaceScope::raisedOf(ctx)), scheme);
      auto badge = circle(20, around, circle(16, inner, glyph(themeGlyphs::eyedropper(), 12, scheme.onSurfaceVariant)));
      layers.push_back(tk::Positioned(tk::PositionedArgs{{}, {}, 0, 0, 20, 20}, badge));
    }
    auto stack = mk<tk::Stack>(layers);
    auto press = mk<tessel::PressSurface>(mk<tk::SizedBox>(44, 44, stack));
    press->customBorder = std::make_shared<tk::CircleBorder>();
    press->onPressed = onTap;
    press->selected = selected;
    tk::SemanticsConfiguration sem;
    sem.isButton = true;
    sem.isSelected = selected;
    sem.label = label;
    // The button is described once, here; the inner tree is excluded so that a screen reader does
    // not meet the same control twice.
    ViewPtr v = mk<tk::Semantics>(sem, tk::ExcludeSemantics(press));
    // Without menu items there is no context menu region at all, as for the system swatch.
    if (!menuItems.empty()) {
      auto region = mk<tessel::ContextMenuRegion>(v);
      region->items = menuItems;
      v = region;
    }
    return v;
  }
  // Empty for the system swatch; `systemColor` is read only in that case.
  std::optional<int64_t> color;
  tk::Color systemColor;
  bool selected = false;
  QString label;
  tk::Fn<void()> onTap;
  std::vector<tessel::PopupMenuItemPtr> menuItems;
};

ViewPtr addColorButton(tk::BuildContext& ctx, tk::Fn<void()> onPressed) {
  const tessel::ColorScheme& scheme = ctxx::colorScheme(ctx);
  const tk::Color raised = tessel::surfaceLevelColorOf(tessel::raisedLevel(tessel::SurfaceScope::raisedOf(ctx)), scheme);
  auto press = mk<tessel::PressSurface>(
      mk<tk::SizedBox>(44, 44, mk<tk::Center>(circle(32, raised, glyph(themeGlyphs::plus(), 20, scheme.onSurfaceVariant)))));
  press->customBorder = std::make_shared<tk::CircleBorder>();
  press->onPressed = std::move(onPressed);
  // One string serves as both tooltip and accessibility label; the tooltip lies inside the
  // excluded tree, so it is not announced as well.
  const QString add = textsOf(ctx).add();
  auto tip = mk<tessel::Tooltip>(add, press);
  tk::SemanticsConfiguration sem;
  sem.isButton = true;
  sem.label = add;
  return mk<tk::Semantics>(sem, tk::ExcludeSemantics(tip));
}

// The section's state: the opened sheet and dialogs are awaited, and their answers applied to the
// settings current when they come, only while the section is still shown.
class PrimaryColorItem : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

class PrimaryColorItemState : public tk::State<PrimaryColorItem> {
 public:
  void dispose() override {
    *alive_ = false;
    tk::State<PrimaryColorItem>::dispose();
  }

  sc::Container* container() { return tk::ProviderScope::containerOf(context()); }

  // The edit receives the settings held at the moment of writing, not those from when a sheet or
  // dialog opened, so changes made in between survive. Without a container nothing is written.
  void write(const std::function<ThemeProps(const ThemeProps&)>& edit) {
    if (sc::Container* c = container()) c->notifier(themeSettingProvider)->update([&](const ThemeProps& t) { return edit(t); });
  }

  // The sheet's confirmed colour goes to `then` only while the section is still shown.
  void showColorSheet(tk::Color initial, std::function<void(int64_t)> then) {
    // The sheet reports after it has closed, when this state may already be destroyed. A weak
    // pointer lets the callback find that out without keeping the flag alive.
    std::weak_ptr<bool> guard = alive_;
    PrimaryColorItemState* self = this;
    auto report = [guard, self, then = std::move(then)](int64_t v) {
      auto a = guard.lock();
      // The order matters: `self` may be dereferenced only after the lock and the flag show that
      // the state still exists.
      if (a && *a && self->mounted()) then(v);
    };
    (void)ui::showNestedSheet(
        context(), [initial, report](tk::BuildContext&) -> ViewPtr { return mk<CustomColorSheet>(initial, report); }, {0.9});
  }

  void handleAdd() {
    sc::Container* c = container();
    if (!c) return;
    const ThemeProps t = c->read(themeSettingProvider);
    // The sheet opens on the selected colour, or on the system accent when none is selected.
    const tk::Color initial = t.primaryColor ? argbColor(*t.primaryColor) : argbColor(c->read(dynamicColorProvider).accentColor);
    // Capturing `this` relies on the guard in showColorSheet, which runs before this callback.
    showColorSheet(initial, [this](int64_t value) {
      write([value](const ThemeProps& now) { return withColorAdded(now, value); });
    });
  }

  void handleEdit(int64_t old) {
    showColorSheet(argbColor(old), [this, old](int64_t value) {
      // If the colour was deleted meanwhile or confirmed unchanged, the edit yields nullopt and
      // the current settings are written back as they are.
      write([old, value](const ThemeProps& now) { return withColorEdited(now, old, value).value_or(now); });
    });
  }

  // Gives true only for a yes that arrives while the section is still shown, so callers may use
  // `this` after a true result and must return at once after a false one.
  QCoro::Task<bool> confirm(QString message, QString confirmText) {
    // A copy of the shared flag lives in the coroutine frame, so it can be read after the wait
    // even if the state is gone.
    std::shared_ptr<bool> guard = alive_;
    auto asked = widgets::confirmDestructive(container(), std::move(message), std::move(confirmText));
    const bool yes = co_await std::move(asked);
    // `*guard` is tested before mounted(), which would otherwise touch a destroyed state.
    co_return yes && *guard && mounted();
  }

  QCoro::Task<> handleDelete(int64_t color) {
    // The texts are looked up before the first wait; afterwards the context may no longer be
    // there.
    const AppLocalizations& l = textsOf(context());
    auto asking = confirm(l.deleteTip(l.color()), l.delete_());
    const bool yes = co_await std::move(asking);
    if (!yes) co_return;
    write([color](const ThemeProps& now) { return withColorDeleted(now, color); });
  }

  QCoro::Task<> handleReset() {
    const AppLocalizations& l = textsOf(context());
    auto asking = confirm(l.resetTip(), l.reset());
    const bool yes = co_await std::move(asking);
    if (!yes) co_return;
    write([](const ThemeProps& now) { return withColorsReset(now); });
  }

  ViewPtr build(tk::BuildContext&) override {
    PrimaryColorItemState* self = this;
    return mk<tk::Consumer>([self](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
      const AppLocalizations& l = textsOf(ctx);
      const ThemeColorsSelectorState colors = ref.watch(sc::select(themeSettingProvider, &ThemeColorsSelectorState::of));
      const std::optional<uint32_t> stored = colors.primaryColor ? std::optional(uint32_t(*colors.primaryColor)) : std::nullopt;
      std::optional<int64_t> selection = colors.primaryColor;
      // While this check holds for the stored colour, the mark follows the effective colour
      // instead. If that is empty, the system swatch is marked; if it is in no swatch, none is.
      if (panel::isFactoryTheme(stored)) {
        const std::optional<uint32_t> effective = ref.watch(effectivePrimaryColorProvider);
        // Widening from uint32_t gives a non-negative number: 0xFF112233 becomes 4279312947. A
        // list entry matches only if it is stored in that same form.
        selection = effective ? std::optional<int64_t>(*effective) : std::nullopt;
      }
      const DynamicColors system = ref.watch(dynamicColorProvider);
      const bool dark = ctxx::colorScheme(ctx).isDark();
      // The seed for the current brightness comes first, with the accent colour as the fallback
      // when the system gives none.
      const uint32_t systemSeed = (dark ? system.darkSeed : system.lightSeed).value_or(system.accentColor);

      tk::Views actions;
      if (!colors.isDefault)
        actions.push_back(resetButton(ctx, tk::Fn<void()>([self] { rt::spawn(self->handleReset(), QStringLiteral("reset colours")); })));
      auto header = mk<widgets::InfoHeader>(widgets::Info{l.themeColor(), themeGlyphs::palette()}, actions);

      std::vector<std::shared_ptr<ColorSwatch>> swatches;
      // The leading empty value is the system swatch, so it comes first and is there even when the
      // colour list is empty.
      std::vector<std::optional<int64_t>> values{std::nullopt};
      for (int64_t v : colors.primaryColors) values.push_back(v);
      for (const std::optional<int64_t>& v : values) {
        auto s = mk<ColorSwatch>();
        s->color = v;
        s->systemColor = argbColor(systemSeed);
        // Compares optionals, so an empty selection equals the empty value of the system swatch.
        s->selected = v == selection;
        s->label = v ? tessel::ColorExtension::hex(argbColor(*v)) : l.followSystem();
        // Changes the selection alone; tapping the system swatch stores an empty primary colour.
        s->onTap = tk::Fn<void()>([self, v] {
          self->write([v](const ThemeProps& now) {
            ThemeProps t = now;
            t.primaryColor = v;
            return t;
          });
        });
        // Edit and delete need a listed colour to act on, so the system swatch gets no menu.
        if (v) {
          const int64_t value = *v;
          s->menuItems = {tessel::menuAction(l.edit(), themeGlyphs::edit(),
                                             [self, value] { self->handleEdit(value); }),
                          tessel::menuAction(
                              l.delete_(), themeGlyphs::trash(),
                              [self, value] { rt::spawn(self->handleDelete(value), QStringLiteral("delete colour")); }, true)};
        }
        swatches.push_back(s);
      }
      auto add = addColorButton(ctx, tk::Fn<void()>([self] { self->handleAdd(); }));
      // The column count depends on the width inside the card, which is known only at layout. The
      // swatches are built outside, so a resize just arranges them anew.
      auto grid = mk<tk::LayoutBuilder>([swatches, add](tk::BuildContext&, const tk::BoxConstraints& bc) -> ViewPtr {
        const SwatchGrid g = SwatchGrid::of(bc.maxWidth);
        tk::Views cells(swatches.begin(), swatches.end());
        cells.push_back(add);
        auto wrap = mk<tk::Wrap>(cells);
        // The same gap is used across and down, which keeps the grid even; with one column both
        // are 0.
        wrap->spacing = g.gap;
        wrap->runSpacing = g.gap;
        return wrap;
      });
      auto card = raisedCard(ctx, grid, 24, tk::EdgeInsets::all(10));

      // The row's callback runs after this build has returned, so it captures the container's
      // address and not the `ref` parameter.
      sc::Container* c = &ref.container();
      auto styleRow = widgets::ListItem::options<ColorStyle>(
          mk<tk::Text>(l.colorStyle()), {ColorStyle::vivid, ColorStyle::tinted, ColorStyle::soft, ColorStyle::monochrome},
          colors.colorStyle, [](const ColorStyle& s) { return ColorStyleL10n::label(s); },
          [c](const ColorStyle& s) { updateTheme(*c, [s](ThemeProps& t) { t.colorStyle = s; }); });
      auto body = mk<tk::Column>(tk::Views{card, widgets::generateGroup({styleRow})});
      body->spacing = 8;
      body->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      body->mainAxisSize = tk::MainAxisSize::min;
      auto column = mk<tk::Column>(tk::Views{header, mk<tk::Padding>(widgets::pageInsets(ctx, 8), body)});
      column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      column->mainAxisSize = tk::MainAxisSize::min;
      return column;
    });
  }

 private:
  // Outlives the state where needed: confirm() holds it by shared pointer, the sheet's report by
  // weak pointer. Both read it before touching the state.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

std::unique_ptr<tk::StateBase> PrimaryColorItem::createState() const { return std::make_unique<PrimaryColorItemState>(); }

// The colour in both brightnesses beside its hex field.
class CustomColorPreview : public tk::ConsumerView {
 public:
  CustomColorPreview(tk::Color color, std::function<void(tk::Color)> onChanged) : color(color), onChanged(std::move(onChanged)) {}
  ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    const bool floating = ref.watch(sc::select(appSettingProvider, [](const AppSettingProps& p) { return p.floatingNavigationBar; }));
    const bool glass = ref.watch(sc::select(themeSettingProvider, [](const ThemeProps& t) { return t.liquidGlass != LiquidGlassMode::none; }));
    // Builds a small screen from the scheme derived from this colour in the given brightness. The
    // scheme is watched, so the picture follows when it changes.
    auto screen = [&](Brightness b) {
      ColorSchemeRequest r;
      r.brightness = b;
      r.color = tessel::argbOf(color);
      auto mini = restingMiniScreen(watchScheme(ref, r), floating, glass);
      return tk::ExcludeSemantics(mk<tk::SizedBox>(72, 96, tk::ClipRSuperellipse(tk::BorderRadius::circular(16), mini)));
    };
    auto row = mk<tk::Row>(tk::Views{screen(Brightness::light), screen(Brightness::dark),
                                     tk::Expanded(mk<widgets::HexColorField>(color, onChanged))});
    row->spacing = 12;
    return raisedCard(ctx, row, 24, tk::EdgeInsets::all(12));
  }
  tk::Color color;
  std::function<void(tk::Color)> onChanged;
};

// The confirm button stores the colour and pops the route; dispose() then reports it. Closing the
// sheet in another way leaves `confirmed_` empty, and nothing is reported.
class CustomColorSheetState : public tk::State<CustomColorSheet> {
 public:
  void initState() override { controller_ = std::make_unique<tk::ValueNotifier<tk::Color>>(view().initialColor); }
  void dispose() override {
    // The sheet's page leaves the tree once its route has finished closing: the whole app takes
    // the new colour only then, not under the closing sheet.
    if (confirmed_ && view().onSelected) {
      // The callback and the colour are copied out because this state is gone by the time the
      // post-frame callback runs.
      auto report = view().onSelected;
      const int64_t v = *confirmed_;
      tk::Scheduler::instance().addPostFrameCallback([report, v](tk::Duration) { report(v); }, true);
    }
    controller_.reset();
    tk::State<CustomColorSheet>::dispose();
  }
  ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& l = textsOf(ctx);
    tk::ValueNotifier<tk::Color>* color = controller_.get();
    tk::BuildContext* here = &ctx;
    // A colour typed in the hex field goes into the notifier, which rebuilds the preview with it.
    // The palette works on the same notifier, so either one updates the screens.
    auto preview = mk<tk::ListenableBuilder>(color, [color](tk::BuildContext&, const ViewPtr&) -> ViewPtr {
      return mk<CustomColorPreview>(color->value(), [color](tk::Color c) { color->setValue(c); });
    });
    auto list = mk<tk::Column>(tk::Views{preview, mk<tk::SizedBox>(-1, 16), mk<widgets::Palette>(color)});
    list->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    list->mainAxisSize = tk::MainAxisSize::min;
    // The extra builder supplies a context from inside the scaffold, from which the top padding
    // and bottom inset are read.
    auto body = mk<tk::Builder>([list](tk::BuildContext& c) -> ViewPtr {
      return tk::ListView::children({mk<tk::Padding>(widgets::pageInsets(c, ctxx::contentTopPadding(c), ctxx::bottomInset(c) + 16), list)});
    });
    auto page = ui::baseScaffold(l.customColor(), body);
    tessel::IconButtonData done;
    done.glyph = themeGlyphs::check();
    done.tooltip = l.confirm();
    done.onPressed = tk::Fn<void()>([this, here, color] {
      // A second press while the sheet is closing is ignored; it would otherwise pop the route
      // beneath.
      if (confirmed_) return;
      auto* nav = tk::Navigator::maybeOf(*here);
      // Leaves before anything is stored, so without a navigator the colour does not count as
      // confirmed.
      if (!nav) return;
      // Set before the pop, as dispose() decides by this value whether to report.
      confirmed_ = int64_t(tessel::argbOf(color->value()));
      nav->pop();
    });
    page->confirmation = done;
    return page;
  }

 private:
  std::unique_ptr<tk::ValueNotifier<tk::Color>> controller_;
  std::optional<int64_t> confirmed_;
};

}  // namespace

std::unique_ptr<tk::StateBase> CustomColorSheet::createState() const { return std::make_unique<CustomColorSheetState>(); }

ViewPtr primaryColorItem() { return mk<PrimaryColorItem>(); }

}  // namespace ks::views
