/*
 * Builds two menus for a connection and carries out the per-host decryption change that one of
 * them offers. Each menu has a builder that gets all it needs as arguments, and an overload that
 * gathers those from the build context and calls it. For the detail menu the overload also works
 * out the host change and supplies the function that runs it. That function starts a coroutine
 * which asks for confirmation and only then updates the stored configuration.
 */
#include "verdane/features/connection/connection_menus.h"

#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/localizations.h"
#include "verdane/features/connection/connection_texts.h"
#include "verdane/features/connection/connection_views.h"
#include "verdane/features/connection/tracker_scopes.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/core_derived.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/state_global.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/record_rows.h"

namespace ks::features {

namespace TrackerGlyphs {
tessel::GlyphPtr closeConnection() {
  // The static is built on the first call and shared by later ones. The circle's arc ends at 11.99
  // instead of 12 because an SVG arc whose start and end coincide draws nothing.
  static const auto g = tessel::pathGlyph({"M12 3 A9 9 0 1 1 11.99 3 Z", "M5.6 5.6 L18.4 18.4"});
  return g;
}
tessel::GlyphPtr onlyApp() {
  static const auto g = tessel::pathGlyph({"M4 7 H20", "M7 12 H17", "M10 17 H14"});
  return g;
}
tessel::GlyphPtr hideHost() {
  static const auto g = tessel::pathGlyph(
      {"M2.5 12 C5 7.5 8.3 5.5 12 5.5 C15.7 5.5 19 7.5 21.5 12 C19 16.5 15.7 18.5 12 18.5 C8.3 18.5 5 16.5 2.5 12 Z",
       "M12 9 A3 3 0 1 1 11.99 9 Z", "M4 4 L20 20"});
  return g;
}
tessel::GlyphPtr download() {
  static const auto g = tessel::pathGlyph({"M12 4 V19", "M6 13 L12 19 L18 13"});
  return g;
}
tessel::GlyphPtr upload() {
  static const auto g = tessel::pathGlyph({"M12 20 V5", "M6 11 L12 5 L18 11"});
  return g;
}
tessel::GlyphPtr failed() {
  static const auto g = tessel::pathGlyph({"M12 3 A9 9 0 1 1 11.99 3 Z", "M12 7.5 V13"}, {"M13.1 16.4 A1.1 1.1 0 1 1 13.09 16.3 Z"});
  return g;
}
tessel::GlyphPtr decryptHost() {
  static const auto g = tessel::pathGlyph({"M6 11 H18 V20 H6 Z", "M8.5 11 V7.5 A3.5 3.5 0 0 1 15.4 6.6", "M12 14.5 V16.5"});
  return g;
}
tessel::GlyphPtr excludeHost() {
  // The same lock body as in decryptHost, but here the shackle comes back down to it at y 11,
  // while the other ends in the air at 15.4, 6.6.
  static const auto g = tessel::pathGlyph({"M6 11 H18 V20 H6 Z", "M8.5 11 V7.5 A3.5 3.5 0 0 1 15.5 7.5 V11", "M12 14.5 V16.5"});
  return g;
}
}  // namespace TrackerGlyphs

namespace {

tessel::PopupMenuItemPtr action(QString label, tessel::GlyphPtr icon, std::function<void()> onTap,
                                bool newGroup, bool destructive = false) {
  auto item = std::make_shared<tessel::PopupMenuItem>();
  item->label = std::move(label);
  item->icon = std::move(icon);
  item->onTap = std::move(onTap);
  item->destructive = destructive;
  // An item with a section begins a new group; one without stays with the items before it.
  if (newGroup) item->section = tessel::PopupMenuSection{};
  return item;
}

tessel::PopupMenuItemPtr copyItem(QString label, QString text, const TrackerCopy& copy, bool newGroup) {
  return tessel::copyMenuItem(std::move(label), std::move(text), copy,
                              newGroup ? std::optional(tessel::PopupMenuSection{}) : std::nullopt);
}

}  // namespace

std::vector<tessel::PopupMenuItemPtr> trackerInfoMenuItems(const AppLocalizations& l10n, const TrackerInfo& info,
                                                           const TrackerClose& close, const TrackerMenuActions* actions,
                                                           const TrackerCopy& copy) {
  // The callbacks copy `info` and the action they call, so they don't depend on the references and
  // the `actions` pointer passed in, which may be gone by the time an entry is tapped.
  std::vector<tessel::PopupMenuItemPtr> out;
  const Metadata& m = info.metadata;
  // Offered only for a connection still open, and only if the caller passed a way to close it.
  if (!info.closedAt && close) {
    out.push_back(action(l10n.closeConnection(), TrackerGlyphs::closeConnection(), [close, info] { close(info); },
                         false, true));
  }
  const QString copyText = trackerCopyText(info);
  // Both branches copy the same text; the host decides only the label. With neither a host nor a
  // text there is no copy entry.
  if (!m.host.isEmpty()) {
    out.push_back(copyItem(l10n.copyHost(), copyText, copy, true));
  } else if (!copyText.isEmpty()) {
    out.push_back(copyItem(l10n.copyDestination(), copyText, copy, true));
  }
  // Remembers whether the filter group has been started. If the process is empty, the app entry is
  // missing and the hide entry opens the group itself.
  bool grouped = false;
  if (actions && actions->onOnlyApp && !m.process.isEmpty()) {
    auto onOnlyApp = actions->onOnlyApp;
    out.push_back(action(l10n.onlyThisApp(), TrackerGlyphs::onlyApp(), [onOnlyApp, info] { onOnlyApp(info); }, true));
    grouped = true;
  }
  if (actions && actions->onHideHost && !TrackerInfoExt::title(info).isEmpty()) {
    auto onHideHost = actions->onHideHost;
    out.push_back(
        action(l10n.hideThisHost(), TrackerGlyphs::hideHost(), [onHideHost, info] { onHideHost(info); }, !grouped));
  }
  return out;
}

std::vector<tessel::PopupMenuItemPtr> trackerDetailMenuItems(const AppLocalizations& l10n, const TrackerInfo& info,
                                                             const QDateTime& now, bool hideIp, const TrackerCopy& copy,
                                                             const std::optional<MitmHostChange>& change,
                                                             const MitmHostChangeRun& run) {
  std::vector<tessel::PopupMenuItemPtr> out;
  const Metadata& m = info.metadata;
  if (!m.host.isEmpty()) out.push_back(copyItem(l10n.copyHost(), m.host, copy, false));
  // hideIp is passed on both here and to the summary below, so the two copied texts follow the
  // same setting.
  const QString destination = trackerEndpointText(m.destinationIP, m.destinationPort, hideIp);
  if (!destination.isEmpty()) out.push_back(copyItem(l10n.copyDestination(), destination, copy, false));
  // Added without a condition, so this menu is never empty.
  out.push_back(copyItem(l10n.copySummary(), trackerSummaryText(l10n, info, now, hideIp), copy, false));
  if (change && run) {
    // Copied out of the optional, which is only a reference to the caller's, because the callback
    // runs after this function has returned.
    const MitmHostChange chosen = *change;
    out.push_back(action(chosen.label, chosen.decrypt ? TrackerGlyphs::decryptHost() : TrackerGlyphs::excludeHost(),
                         [run, chosen] { run(chosen); }, true));
  }
  return out;
}

// Leaves the given settings untouched and returns the changed ones, so the caller decides which
// state the change is based on.
Mitm MitmHostChange::applyTo(const Mitm& mitm) const {
  return decrypt ? mitm.decryptingHost(host) : mitm.excludingHost(host);
}

std::optional<MitmHostChange> mitmHostChangeOf(const AppLocalizations& l10n, const Metadata& metadata,
                                               const Mitm& mitm) {
  const QString& host = metadata.host;
  // No change is offered while decryption is off, without a host, or for anything but TCP; the
  // network name is compared in lower case, so `TCP` passes too.
  if (!mitm.enable || host.isEmpty() || metadata.network.toLower() != QLatin1String("tcp")) return std::nullopt;
  // An excluded host is listed with a leading dash: `a.b` as `-a.b`.
  const bool excluded = mitm.hostname.contains(QStringLiteral("-") + host);
  const bool untouched = !metadata.mitm && !metadata.mitmRefused && !mitm.hostname.contains(host);
  MitmHostChange c;
  c.host = host;
  // Decryption is offered for an excluded host or one that neither the list nor this connection
  // has touched. If the connection has `mitm` set and there is no dash entry, both flags are false
  // and exclusion is offered; with a dash entry, decryption is offered whatever the connection
  // says.
  c.decrypt = excluded || untouched;
  c.label = c.decrypt ? l10n.mitmDecryptHost() : l10n.mitmExcludeHost();
  c.question = c.decrypt ? l10n.mitmDecryptHostTip(host) : l10n.mitmExcludeHostTip(host);
  return c;
}

// The change is taken by value so that it lives in the coroutine across the wait for an answer.
// The container is only referred to and must outlive that wait.
QCoro::Task<void> runMitmHostChange(sc::Container& container, MitmHostChange change) {
  sc::Container* c = &container;
  std::optional<bool> answer;
  if (widgets::Dialogs* dialogs = widgets::dialogsOf(container)) {
    widgets::MessageOptions options;
    options.title = change.label;
    auto asking = dialogs->showMessage(change.question, std::move(options));
    answer = co_await std::move(asking);
  } else {
    auto asking = container.read(appDialogsProvider)->askConfirm(change.label, change.question);
    answer = co_await std::move(asking);
  }
  // Comparing the optional with true also stops on an empty answer, so a question closed without a
  // choice changes nothing.
  if (answer != true) co_return;
  // The settings in force now, not those the menu saw: another change may have come meanwhile.
  c->notifier(patchClashConfigProvider)->update([change](PatchClashConfig p) {
    p.mitm = change.applyTo(p.mitm);
    return p;
  });
}

TrackerCopy trackerCopyOf(tk::BuildContext& ctx) { return widgets::copyTextOf(ctx); }

std::vector<tessel::PopupMenuItemPtr> trackerInfoMenuItems(tk::BuildContext& ctx, const TrackerInfo& info,
                                                           const TrackerClose& close) {
  // The scope lookup yields a pointer that may be null; the builder then leaves out the app and
  // host filter entries.
  return trackerInfoMenuItems(l10nOf(ctx), info, close, TrackerMenuScope::of(ctx), trackerCopyOf(ctx));
}

std::vector<tessel::PopupMenuItemPtr> trackerDetailMenuItems(tk::BuildContext& ctx, const TrackerInfo& info) {
  sc::Container* container = tk::ProviderScope::containerOf(ctx);
  const AppLocalizations& l10n = l10nOf(ctx);
  const bool hideIp = container && container->read(appSettingProvider).hideIp;
  std::optional<MitmHostChange> change;
  // Without a container both this and the change stay empty, and the builder drops the host entry.
  MitmHostChangeRun run;
  if (container) {
    change = mitmHostChangeOf(l10n, info.metadata, container->read(patchClashConfigProvider).mitm);
    run = [container](const MitmHostChange& c) {
      // The menu callback can't await, so the coroutine is spawned as a task of its own and gets
      // its own copy of the change.
      rt::spawn(runMitmHostChange(*container, c), QStringLiteral("mitm host change"));
    };
  }
  // now() returns a clock function, which is called once here, so the summary is worked out for
  // the moment the menu was built, not the moment of the tap.
  return trackerDetailMenuItems(l10n, info, TrackerLifetime::now()(), hideIp, trackerCopyOf(ctx), change, run);
}

}  // namespace ks::features
