/*
 * Builds the tools page as one scrolling column of three sections: navigation entries, settings
 * rows and other pages. The page state makes the frame and the settings rows, while the parts that
 * depend on providers are consumer views watching their own values. A row that opens a page hands
 * the list item a function that makes it; the language row writes the app setting instead. The
 * language helpers all pass locales as text in the form AppLocale::toString gives, since the
 * current choice has to equal an entry of the offered list.
 */
#include "verdane/views/tools/tools_view.h"

#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/page_storage.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/sheet_scroll.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/context.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/enum_labels.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/view_navigation.h"
#include "verdane/ui/home_shell.h"
#include "verdane/ui/page_links.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/tools/about_view.h"
#include "verdane/views/tools/developer_view.h"
#include "verdane/views/tools/theme_items.h"
#include "verdane/views/tools/theme_view.h"
#include "verdane/views/tools/tools_glyphs.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/list_item.h"
#include "verdane/widgets/preview_choice.h"

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
namespace ctxx = tessel::BuildContextExtension;

std::vector<std::optional<QString>> languageChoices() {
  std::vector<std::optional<QString>> out{std::nullopt};
  for (const AppLocale& l : supportedAppLocales()) out.push_back(l.toString());
  return out;
}

// Maps the stored text onto an offered choice without writing anything back, so the setting keeps
// its own text until the user picks an entry. Text that gives no locale shows as none, the same as
// no stored text.
std::optional<QString> shownLanguageChoice(const std::optional<QString>& stored) {
  const std::optional<AppLocale> locale = getLocaleForString(stored);
  if (!locale) return std::nullopt;
  // The text comes from the resolved locale, not from the stored one, so that it can match an
  // entry of languageChoices, which uses the same toString form.
  return resolveAppLocale({*locale}).toString();
}

QString languageChoiceLabel(const AppLocalizations& texts, const std::optional<QString>& locale) {
  return locale ? LocaleL10n::label(*locale) : texts.defaultText();
}

namespace {

ViewPtr leadingGlyph(tk::BuildContext& ctx, tessel::GlyphPtr glyph) {
  auto icon = mk<tessel::GlyphIcon>(std::move(glyph));
  icon->size = 22;
  icon->color = ctxx::colorScheme(ctx).primary;
  return icon;
}

// A row opening a full page.
ViewPtr openRow(tk::BuildContext& ctx, tessel::GlyphPtr glyph, QString title, std::function<ViewPtr(tk::BuildContext&)> page) {
  // The page function is passed on uncalled, so building the row does not create the page's view.
  auto row = widgets::ListItem::open(mk<tk::Text>(std::move(title)), std::move(page));
  row->leading = leadingGlyph(ctx, std::move(glyph));
  return row;
}

class LocaleItem : public tk::ConsumerView {
 public:
  ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
    // Selects the locale field alone, so that this row does not depend on the other app settings.
    const std::optional<QString> stored =
        ref.watch(sc::select(appSettingProvider, [](const AppSettingProps& p) { return p.locale; }));
    // The callbacks below run after this build has returned, so they hold pointers to the
    // container and the catalogue rather than the ref parameter.
    sc::Container* c = &ref.container();
    const AppLocalizations* texts = &l;
    // Choosing the first entry stores an empty optional, which clears the stored locale and goes
    // back to following the system.
    auto row = widgets::ListItem::options<std::optional<QString>>(
        mk<tk::Text>(l.language()), languageChoices(), shownLanguageChoice(stored),
        [texts](const std::optional<QString>& v) { return languageChoiceLabel(*texts, v); },
        [c](const std::optional<QString>& v) { updateAppSetting(*c, [v](AppSettingProps& p) { p.locale = v; }); });
    row->leading = leadingGlyph(ctx, toolsGlyphs::language());
    return row;
  }
};

class NavigationSection : public tk::ConsumerView {
 public:
  ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    const MoreToolsSelectorState state = ref.watch(moreToolsSelectorStateProvider);
    // Without navigation items the section takes no space, and no empty section is generated.
    if (state.navigationItems.isEmpty()) return tk::SizedBox::shrink();
    tk::Views rows;
    for (const NavigationItem& item : state.navigationItems) {
      const ui::PageBuilder* builder = ui::pageBuilderOf(item);
      // The builder is copied so that the row's function owns it. An item without a builder gets
      // an empty function, which the lambda tests before calling and answers with a null view.
      ui::PageBuilder page = builder ? *builder : ui::PageBuilder{};
      auto row = widgets::ListItem::open(
          mk<tk::Text>(pageLabelTitle(item.label)),
          [page](tk::BuildContext& bc) -> ViewPtr { return page ? page(bc) : nullptr; }, {},
          item.modes.contains(NavigationItemMode::moreFull));
      // An item without a glyph keeps its row, just without a leading icon.
      if (tessel::GlyphPtr glyph = ui::glyphOf(item)) row->leading = leadingGlyph(ctx, glyph);
      rows.push_back(row);
    }
    return widgets::generateSection(rows);
  }
};

class OtherSection : public tk::ConsumerView {
 public:
  ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
    // Switching developer mode changes this value and so adds or removes the developer row. The
    // about row is added regardless, so the section has one or two rows.
    const bool developer = ref.watch(sc::select(appSettingProvider, [](const AppSettingProps& p) { return p.developerMode; }));
    tk::Views rows;
    if (developer)
      rows.push_back(openRow(ctx, toolsGlyphs::developer(), l.developerMode(), [](tk::BuildContext&) -> ViewPtr {
        return mk<DeveloperView>();
      }));
    rows.push_back(openRow(ctx, toolsGlyphs::about(), l.about(), [](tk::BuildContext&) -> ViewPtr { return mk<AboutView>(); }));
    return widgets::generateSection(rows, l.other(), false, std::nullopt, true);
  }
};

class ToolsViewState : public tk::State<ToolsView> {
 public:
  ViewPtr build(tk::BuildContext& ctx) override {
    // Made on the first build because it needs a context, then kept, so later builds reuse the
    // same controller with its scroll position.
    if (!controller_) controller_ = tessel::sheetScrollController(ctx);
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
    tk::Views settings{
        mk<LocaleItem>(),
        openRow(ctx, toolsGlyphs::theme(), l.theme(), [](tk::BuildContext&) -> ViewPtr { return mk<ThemeView>(); }),
        openRow(ctx, toolsGlyphs::advanced(), l.advancedConfig(),
                [](tk::BuildContext& bc) {
                  // The target page is reached through a link function that may be unset; the
                  // lambda tests it first and gives a null view in that case.
                  return ui::buildLinked(bc, "advanced configuration",
                                         [](const ui::PageLinks& p) { return p.advancedConfig ? p.advancedConfig() : nullptr; });
                }),
        openRow(ctx, toolsGlyphs::general(), l.general(), [](tk::BuildContext& bc) {
          return ui::buildLinked(bc, "general settings",
                                 [](const ui::PageLinks& p) { return p.generalSettings ? p.generalSettings() : nullptr; });
        })};
    tk::Views sections{mk<NavigationSection>(), widgets::generateSection(settings, l.settings()), mk<OtherSection>()};
    auto list = tk::ListView::children(
        {mk<tk::Builder>([sections](tk::BuildContext& bc) -> ViewPtr {
          auto column = mk<tk::Column>(sections);
          column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
          column->mainAxisSize = tk::MainAxisSize::min;
          return mk<tk::Padding>(widgets::pageInsets(bc, ctxx::sectionsTopPadding(bc), ctxx::bottomInset(bc) + 20), column);
        })},
        controller_.get());
    // The storage key identifies this list's saved state; changing the text would detach it from
    // what was stored under the old one.
    list->key = tk::pageStorageKey(QStringLiteral("tools"));
    return ui::baseScaffold(l.tools(), list);
  }
  void dispose() override {
    controller_.reset();
    tk::State<ToolsView>::dispose();
  }

 private:
  // The list receives this as a raw pointer, so the state has to keep the controller for as long
  // as the list uses it.
  std::unique_ptr<tk::ScrollController> controller_;
};

}  // namespace

std::unique_ptr<tk::StateBase> ToolsView::createState() const { return std::make_unique<ToolsViewState>(); }

}  // namespace ks::views
