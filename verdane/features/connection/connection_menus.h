#pragma once
// The two menus of a connection: the row's context menu and the detail's menu, with the
// actions the hosting page offers through `TrackerMenuScope`. Built when they open, so they
// show the connection as it is then. Copies of the host and the destination are the real
// texts; the summary stays masked. UI thread only.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/surfaces/icons/glyph.h"
#include "verdane/models/app/core_records.h"
#include "verdane/models/config/mitm.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <functional>
#include <optional>
#include <vector>

namespace ks {
class AppLocalizations;
}
namespace sc {
class Container;
}

namespace ks::features {

struct TrackerMenuActions;

// Hands a text to the clipboard with the copied banner; never logs it.
using TrackerCopy = std::function<void(const QString&)>;
using TrackerClose = std::function<rt::Future<void>(const TrackerInfo&)>;

namespace TrackerGlyphs {
tessel::GlyphPtr closeConnection();  // a circle crossed by a diagonal stroke
tessel::GlyphPtr onlyApp();          // three strokes of decreasing length
tessel::GlyphPtr hideHost();         // an eye crossed out
tessel::GlyphPtr download();         // an arrow pointing down
tessel::GlyphPtr upload();           // an arrow pointing up
tessel::GlyphPtr failed();           // an exclamation mark in a circle
tessel::GlyphPtr decryptHost();      // an open padlock
tessel::GlyphPtr excludeHost();      // a closed padlock
}  // namespace TrackerGlyphs

// A change of the MITM host list for one connection's host, as the detail menu offers it.
struct MitmHostChange {
  QString host;
  bool decrypt = true;  // false: exclude the host
  QString label;        // "Decrypt this host" / "Exclude from decryption"
  QString question;     // the confirmation text
  // The settings with the host (or "-host") first, the other form of it dropped.
  Mitm applyTo(const Mitm& mitm) const;
};
// None unless MITM is on, the host is known and the connection is TCP. Decrypt a host the list
// excludes, or one neither intercepted nor refused and not listed; else exclude it.
std::optional<MitmHostChange> mitmHostChangeOf(const AppLocalizations& l10n, const Metadata& metadata,
                                               const Mitm& mitm);
// Runs a change the user chose (asks first, then writes the settings).
using MitmHostChangeRun = std::function<void(const MitmHostChange&)>;

// The row menu: close (live only), copy host or destination, only this app, hide this host.
// `actions` are the page's (none: no page entries).
std::vector<tessel::PopupMenuItemPtr> trackerInfoMenuItems(const AppLocalizations& l10n, const TrackerInfo& info,
                                                           const TrackerClose& close, const TrackerMenuActions* actions,
                                                           const TrackerCopy& copy);
// The same for a row's context: the page's actions of the nearest scope and the app's copy.
std::vector<tessel::PopupMenuItemPtr> trackerInfoMenuItems(tk::BuildContext& ctx, const TrackerInfo& info,
                                                           const TrackerClose& close);

// The detail menu: copy host, copy destination, copy summary (masked, lifetime at `now`), then in a
// group of its own the MITM host change when there is one and a way to run it.
std::vector<tessel::PopupMenuItemPtr> trackerDetailMenuItems(const AppLocalizations& l10n, const TrackerInfo& info,
                                                             const QDateTime& now, bool hideIp, const TrackerCopy& copy,
                                                             const std::optional<MitmHostChange>& change = {},
                                                             const MitmHostChangeRun& run = {});
// The same for a view's context, with the hide-IP setting and the MITM settings of the app state;
// the host change asks its question in the app's dialog and writes the patch settings back.
std::vector<tessel::PopupMenuItemPtr> trackerDetailMenuItems(tk::BuildContext& ctx, const TrackerInfo& info);

// Asks the change's question and, once confirmed, applies it to the MITM settings in force then.
QCoro::Task<void> runMitmHostChange(sc::Container& container, MitmHostChange change);

// The app's copy for a view's context (`widgets::copyTextOf`).
TrackerCopy trackerCopyOf(tk::BuildContext& ctx);

}  // namespace ks::features
