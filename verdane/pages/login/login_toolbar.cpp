/*
 * Builds the sign-in toolbar as one row of popup buttons, with a live chat button added when the
 * configuration names a chat. The Consumer in the toolbar's build() watches the settings, the
 * theme, the theme page and the remote configuration, so a change to one of them rebuilds the row.
 * Each menu is handed over as a function that makes its entries when the popup is built. A tapped
 * entry writes the changed setting back through the container, and the rebuild that follows takes
 * its check marks, button label and theme dot from there.
 */
#include "verdane/pages/login/login_toolbar.h"
#include "verdane/models/app/enum_labels.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/overlays/popup_anchor.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/text_style.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/pages/chat/chat_pages.h"
#include "verdane/pages/common/support_views.h"
#include "verdane/pages/login/auth_page_ui.h"
#include "verdane/providers/setup_params.h"
#include "verdane/ui/nested_sheets.h"


namespace ks::pages {

using tk::mk;

ThemePageBuilder noThemePage(sc::Ref) { return {}; }

// The tags have the form loginToolbarLanguageTag() returns, because the menu ticks an entry by
// plain equality with that result. A tapped entry is stored exactly as it is written here, so a
// tag in another form would be saved but not ticked.
const QStringList& loginToolbarLanguages() {
  static const QStringList tags{"en", "es", "fr", "ja", "ko", "ru", "vi", "zh", "zh_TW"};
  return tags;
}

// The result need not be one of loginToolbarLanguages(): a stored "de" gives "de", which labels
// the button while no entry of the menu is ticked.
std::optional<QString> loginToolbarLanguageTag(const std::optional<QString>& stored) {
  // A script part ("zh_Hant_TW") does not take part: the menu names languages and regions.
  const std::optional<AppLocale> locale = getLocaleForString(stored);
  // Covers a setting that is unset as well as a text that does not parse; the caller tells the two
  // apart by looking at the stored value itself.
  if (!locale) return std::nullopt;
  return locale->countryCode.isEmpty() ? locale->languageCode : locale->languageCode + QLatin1Char('_') + locale->countryCode;
}

namespace {

// The item is filled in here while it is still mutable. The returned pointer is to a const item,
// so a caller that needs another field changed casts the const away right after this call, before
// a menu holds the item.
tessel::PopupMenuItemPtr choice(QString label, bool checked, std::function<void()> onTap, tessel::GlyphPtr icon = {}) {
  auto item = std::make_shared<tessel::PopupMenuItem>();
  item->label = std::move(label);
  item->checked = checked;
  item->onTap = std::move(onTap);
  item->icon = std::move(icon);
  return item;
}

// A toolbar button that opens its menu from its own place.
class MenuButton : public tk::StatelessView {
 public:
  // Takes a function and not a finished list, so no entries are built until the popup is.
  MenuButton(bool desktop, tessel::GlyphPtr glyph, QString tooltip, QString label, tk::ViewPtr badge,
             std::function<std::vector<tessel::PopupMenuItemPtr>()> items)
      : desktop(desktop), glyph(std::move(glyph)), tooltip(std::move(tooltip)), label(std::move(label)),
        badge(std::move(badge)), items(std::move(items)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override {
    const tk::Color fg = authToolbarForeground(ctx, desktop);
    auto i = mk<tessel::GlyphIcon>(glyph);
    i->size = 22;
    i->color = fg;
    tk::ViewPtr iconView = i;
    // With a badge the icon goes into a 24 by 24 box, which gives the stack a fixed size to pin
    // the badge against; without one the bare icon is used.
    if (badge) {
      auto s = mk<tk::Stack>(tk::Views{mk<tk::SizedBox>(24, 24, i), tk::Positioned(tk::PositionedArgs{{}, {}, 1, 1, {}, {}}, badge)});
      iconView = s;
    }
    tk::Views row{iconView};
    if (!label.isEmpty()) {
      tk::TextStyle t = tessel::AppTextStyles::customOf(ctx, 12, 16, 700);
      t.color = fg;
      row.push_back(mk<tk::SizedBox>(5, -1));
      row.push_back(mk<tk::Text>(label, t));
    }
    auto content = mk<tk::Row>(row);
    content->mainAxisSize = tk::MainAxisSize::min;
    // The popup's builders get copies of the fields and do not refer to this view, which a rebuild
    // may replace while the anchor still holds them. The build context is captured by pointer and
    // so has to outlive them.
    auto make = items;
    const QString tip = tooltip;
    const bool d = desktop;
    tk::BuildContext* c = &ctx;
    return mk<tessel::PopupAnchor>(
        [c, content, tip, d](std::function<void()> open) -> tk::ViewPtr {
          auto b = mk<tessel::IconButton>(content, tk::Fn<void()>(std::move(open)));
          b->tooltip = tip;
          return authToolbarButton(*c, d, b);
        },
        [make](tk::BuildContext&) -> tk::ViewPtr { return mk<tessel::PopupMenu>(make()); },
        tessel::PopupPlacement::overAnchorEnd);
  }
  bool desktop;
  tessel::GlyphPtr glyph;
  QString tooltip, label;
  tk::ViewPtr badge;
  std::function<std::vector<tessel::PopupMenuItemPtr>()> items;
};

// Opens the live chat the remote configuration names, for nobody signed in.
class CustomerServiceButton : public tk::StatelessView {
 public:
  explicit CustomerServiceButton(bool desktop) : desktop(desktop) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override {
    auto i = mk<tessel::GlyphIcon>(SupportGlyphs::headset());
    i->size = 22;
    i->color = authToolbarForeground(ctx, desktop);
    tk::BuildContext* c = &ctx;
    const QString label = currentAppLocalizations().onlineCustomerService();
    auto b = mk<tessel::IconButton>(i, [c] { openCustomerService(*c); });
    b->tooltip = label;
    // The button shows only a glyph, so its name reaches assistive technology through these
    // semantics, with the same text as the tooltip.
    tk::SemanticsConfiguration sem;
    sem.isButton = true;
    sem.label = label;
    return mk<tk::Semantics>(sem, authToolbarButton(ctx, desktop, b));
  }
  bool desktop;
};

}  // namespace

tk::ViewPtr LoginPageToolbar::build(tk::BuildContext&) const {
  const bool d = desktop;
  return mk<tk::Consumer>([d](tk::BuildContext& ctx, tk::WatchRef& ref) -> tk::ViewPtr {
    const AppLocalizations& l = currentAppLocalizations();
    // The menu callbacks run long after this build, so they keep the container and not the ref,
    // which is only borrowed for the build.
    sc::Container* container = &ref.container();
    const std::optional<QString> locale = ref.watch(appSettingProvider).locale;
    // Both values are needed: the default entry is ticked when nothing is stored, the others by
    // the tag. A stored text that is no locale leaves every entry unticked and the button without
    // a label.
    const std::optional<QString> tag = loginToolbarLanguageTag(locale);
    const ThemeProps theme = ref.watch(themeSettingProvider);

    auto languages = [container, locale, tag, &l]() {
      std::vector<tessel::PopupMenuItemPtr> items;
      auto set = [container](std::optional<QString> tag) {
        // Reads the settings at the moment of the tap and changes the locale alone; writing back
        // the copy from the build could undo another setting changed since.
        AppSettingProps next = container->read(appSettingProvider);
        next.locale = std::move(tag);
        container->notifier(appSettingProvider)->setValue(next);
      };
      items.push_back(choice(l.defaultText(), !locale, [set] { set(std::nullopt); }));
      for (const QString& entry : loginToolbarLanguages())
        items.push_back(choice(LocaleL10n::label(entry), tag == entry, [set, entry] { set(entry); }));
      return items;
    };
    auto languageButton = mk<MenuButton>(d, authGlyphs::language(), l.language(), tag ? LocaleL10n::label(*tag) : QString(),
                                         nullptr, languages);

    tk::ViewPtr dot;
    // The dot marks a forced mode, with one colour for light and another for dark; following the
    // system shows none.
    if (theme.themeMode != ThemeMode::system) {
      tk::BoxDecoration deco;
      deco.shape = tk::BoxShape::circle;
      deco.color = theme.themeMode == ThemeMode::light ? tk::Color::fromARGB32(0xFFFFC107u) : tk::Color::fromARGB32(0xFF3F51B5u);
      deco.border = tk::BorderSide{d ? tk::colors::white : tk::Color{0.4, 0, 0, 0}, 1};
      dot = mk<tk::DecoratedBox>(deco, mk<tk::SizedBox>(10, 10));
    }
    const ThemePageBuilder themePage = ref.watch(signInThemePageProvider);
    tk::BuildContext* here = &ctx;
    auto themes = [container, theme, &l, themePage, here]() {
      // Applies one edit to the theme as it is at the tap, so an entry changes its own field and
      // keeps the rest.
      auto set = [container](std::function<void(ThemeProps&)> edit) {
        ThemeProps next = container->read(themeSettingProvider);
        edit(next);
        container->notifier(themeSettingProvider)->setValue(next);
      };
      std::vector<tessel::PopupMenuItemPtr> items;
      items.push_back(choice(l.auto_(), theme.themeMode == ThemeMode::system,
                             [set] { set([](ThemeProps& t) { t.themeMode = ThemeMode::system; }); }, authGlyphs::sun()));
      items.push_back(choice(l.light(), theme.themeMode == ThemeMode::light,
                             [set] { set([](ThemeProps& t) { t.themeMode = ThemeMode::light; }); }, authGlyphs::sun()));
      items.push_back(choice(l.dark(), theme.themeMode == ThemeMode::dark,
                             [set] { set([](ThemeProps& t) { t.themeMode = ThemeMode::dark; }); }, authGlyphs::palette()));
      // Pure black is a switch beside the three modes: it flips the value read at the tap, not the
      // one captured for the check mark.
      auto pure = choice(l.pureBlackMode(), theme.pureBlack, [set] { set([](ThemeProps& t) { t.pureBlack = !t.pureBlack; }); });
      std::const_pointer_cast<tessel::PopupMenuItem>(pure)->section = tessel::PopupMenuSection{};
      items.push_back(pure);
      if (themePage) {
        auto full = choice(l.theme(), false, [here, themePage] {
          auto opened = ui::showNestedExtend(*here, [themePage](tk::BuildContext&) { return themePage(); });
          (void)opened;
        }, authGlyphs::gear());
        // This entry opens a page and selects nothing, so its check state is unset instead of
        // false.
        std::const_pointer_cast<tessel::PopupMenuItem>(full)->checked.reset();
        items.push_back(full);
      }
      return items;
    };
    auto themeButton = mk<MenuButton>(d, authGlyphs::palette(), l.themeMode(), QString(), dot, themes);
    tk::Views buttons{languageButton, mk<tk::SizedBox>(25, -1), themeButton};
    const std::optional<RemoteConfig> remote = ref.watch(remoteConfigProvider);
    // The gap is added together with the button, so a toolbar without live chat does not end in
    // empty space.
    if (remote && !remote->crisp.isEmpty()) {
      buttons.push_back(mk<tk::SizedBox>(25, -1));
      buttons.push_back(mk<CustomerServiceButton>(d));
    }
    auto row = mk<tk::Row>(buttons);
    row->mainAxisSize = tk::MainAxisSize::min;
    // Its own layer: the menus' dots and hovers repaint the toolbar alone.
    return mk<tk::RepaintBoundary>(row);
  });
}

}  // namespace ks::pages
