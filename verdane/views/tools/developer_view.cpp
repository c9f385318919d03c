/*
 * Builds the developer page out of three sections: the mode switch, the log settings and a list of
 * actions. Switches write through updateAppSetting and get their new position back by watching the
 * setting, so the page holds no copy of its own. The actions run from tap callbacks after build
 * has returned; they carry the container pointer or the page's context with them, and the store
 * actions are spawned as tasks. The log level row and the live status preview come through the
 * page links and may be absent.
 */
#include "verdane/views/tools/developer_view.h"

#include "platform/base/text_utils.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/context.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/action_store.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/providers/state_global.h"
#include "verdane/ui/page_links.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/tools/theme_items.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/list_item.h"
#include "verdane/widgets/preview_choice.h"

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
namespace ctxx = tessel::BuildContextExtension;

// Each banner carries the same localized tip with the level's enum name in front, so the four can
// be told apart by text as well as by level.
void showSampleBanners(sc::Container& container) {
  AppDialogs* dialogs = container.read(appDialogsProvider);
  const QString tip = currentAppLocalizations().messageTestTip();
  for (BannerLevel level : {BannerLevel::info, BannerLevel::success, BannerLevel::warning, BannerLevel::error})
    dialogs->showBanner(enumName(level) + QStringLiteral(": ") + tip, level);
}

// Adds the lines one by one within a single call, numbered [0] to [999]. The number is filled in
// first: for i = 7 the text becomes "[7]%2", and the random string then takes the place of %2, so
// nothing in that string is read as a placeholder.
void addSampleLogs(sc::Container& container) {
  auto logs = container.notifier(logsProvider);
  for (int i = 0; i < 1000; ++i)
    logs->add(Log::app(QStringLiteral("[%1]%2").arg(i).arg(generateRandomString()), LogLevel::info));
}

namespace {

// A plain row with the chevron whose tap runs `action`.
ViewPtr actionRow(tk::BuildContext& ctx, QString title, std::function<void()> action) {
  auto row = mk<widgets::ListItem>(mk<tk::Text>(std::move(title)));
  auto chevron = mk<tessel::GlyphIcon>(widgets::AppGlyphs::chevron());
  chevron->color = ctxx::colorScheme(ctx).onSurfaceVariant;
  row->trailing = chevron;
  row->onTap = tk::Fn<void()>(std::move(action));
  return row;
}

// The container pointer is used on both sides of the dialog, so it must live until clearing ends.
// The localized texts are needed only to open the dialog, before the first suspension.
QCoro::Task<void> clearData(sc::Container* c) {
  const AppLocalizations& l = currentAppLocalizations();
  const bool confirmed = co_await widgets::confirmDestructive(c, l.confirmClearAllData(), l.clearData());
  // Nothing has been touched up to this point; the store's clearing starts only after a yes.
  if (!confirmed) co_return;
  auto clearing = c->notifier(storeActionProvider)->handleClear();
  co_await std::move(clearing);
}

}  // namespace

ViewPtr DeveloperView::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  // Selecting the one field keeps changes to other app settings from rebuilding the page through
  // this watch.
  const bool developer = ref.watch(sc::select(appSettingProvider, [](const AppSettingProps& p) { return p.developerMode; }));
  sc::Container* c = &ref.container();
  tk::BuildContext* at = &ctx;

  // Switching the mode off only stores the setting; nothing here closes the page.
  auto mode = widgets::ListItem::toggle(mk<tk::Text>(l.developerMode()), developer, [c](bool v) {
    updateAppSetting(*c, [v](AppSettingProps& p) { p.developerMode = v; });
  });

  tk::Views logs;
  // The row is linked in from elsewhere. When its hook is empty the builder gives null, nothing is
  // added, and the section starts with the in-app log switch.
  if (ViewPtr level = ui::buildLinked(ctx, "log level row", [](const ui::PageLinks& p) { return p.logLevelItem ? p.logLevelItem() : nullptr; }))
    logs.push_back(level);
  auto logcat = mk<widgets::ConfigToggleItem>();
  // The item watches openLogs through the ref it is given, not through the page's `ref`.
  logcat->select = [](tk::WatchRef& r) { return r.watch(sc::select(appSettingProvider, [](const AppSettingProps& p) { return p.openLogs; })); };
  logcat->title = [](const AppLocalizations& texts) { return texts.logcat(); };
  logcat->onChanged = [](sc::Container& container, bool v) { updateAppSetting(container, [v](AppSettingProps& p) { p.openLogs = v; }); };
  logs.push_back(logcat);

  tk::Views options{
      actionRow(ctx, l.messageTest(), [c] { showSampleBanners(*c); }),
      actionRow(ctx, l.logsTest(), [c] { addSampleLogs(*c); }),
      actionRow(ctx, l.liveStatusTest(),
                [at] {
                  // The tap can come long after this build, so the context is tested before the
                  // links are looked up through it. An unset preview hook makes the tap do
                  // nothing.
                  if (!at->mounted()) return;
                  const ui::PageLinksPtr links = ui::pageLinksOf(*at);
                  if (links->liveStatusPreview) links->liveStatusPreview(*at);
                }),
      actionRow(ctx, l.clearData(), [c] { rt::spawn(clearData(c), QStringLiteral("clear data")); }),
      // Pruning asks nothing: it only removes files no stored item uses.
      actionRow(ctx, l.pruneCache(), [c] { rt::spawn(c->notifier(storeActionProvider)->shakingStore(), QStringLiteral("prune cache")); }),
  };

  tk::Views sections{widgets::generateSection({mode}),
                     widgets::generateSection(logs, l.logsAndDiagnostics(), false, l.logcatDesc()),
                     widgets::generateSection(options, l.options(), false, std::nullopt, true)};
  // All sections form one column that is the list's only child, so they are built together and not
  // as they scroll into view. The column takes its minimum height because a scrolling list sets no
  // height for it to fill.
  auto body = tk::ListView::children({mk<tk::Builder>([sections](tk::BuildContext& bc) -> ViewPtr {
    auto column = mk<tk::Column>(sections);
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    return mk<tk::Padding>(widgets::pageInsets(bc, ctxx::sectionsTopPadding(bc), ctxx::bottomInset(bc) + 16), column);
  })});
  return ui::baseScaffold(l.developerMode(), body);
}

}  // namespace ks::views
