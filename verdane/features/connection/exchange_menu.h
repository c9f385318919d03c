#pragma once
// The menu of one captured HTTP exchange: copies (link, curl, raw request and response, response
// body), the HAR export and rule lines added to a module through the module editor. Copies and
// the export pass the once-per-run privacy question first; the link does not.
#include "platform/state/container.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "verdane/core/models/mitm_records.h"
#include "verdane/models/app/stored_items.h"

#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::features {

// What the menu asks of the desktop and of the module editor; tests override the provider.
struct MitmExportPorts {
  // The platform's save dialog in the download folder; writes the bytes when a place is chosen.
  std::function<QCoro::Task<std::optional<QUrl>>(QString name, QByteArray bytes)> saveFile;
  // Opens the module editor (none: a new module) and completes when it closes.
  std::function<QCoro::Task<void>(tk::BuildContext&, OrderedMap<QString, QByteArray> attachments,
                                  std::function<QString(const QString&)> edit, std::optional<MitmModule> module)>
      openModuleEditor;
};
using MitmExportPortsPtr = std::shared_ptr<const MitmExportPorts>;
MitmExportPortsPtr defaultMitmExportPorts(sc::Ref);
inline constexpr sc::Provider<MitmExportPortsPtr> mitmExportPortsProvider{"mitmExportPortsProvider", sc::keepAlive,
                                                                          &defaultMitmExportPorts};

// The view that opened the menu while it is mounted, else null: late steps check it.
using MitmMenuAnchor = std::function<tk::BuildContext*()>;
// The exchange as the view holds it now; none once the core dropped it.
using MitmExchangeGetter = std::function<std::optional<MitmExchange>()>;

// The hand-made stored modules (no url), in stored order; while the list reloads or failed, the
// last list seen (empty before one).
QList<MitmModule> localMitmModulesOf(const sc::AsyncValue<QList<MitmModule>>& modules, QList<MitmModule>& last);

// The menu's rows for an exchange in the given state (pending, response size, status, url);
// `ctx` is the menu's own context, `anchor` the detail view's.
std::vector<tessel::PopupMenuItemPtr> mitmExchangeMenuItems(tk::BuildContext& ctx, MitmMenuAnchor anchor,
                                                            MitmExchangeGetter exchange,
                                                            const QList<MitmModule>& localModules, bool pending,
                                                            int64_t responseSize, int64_t status, const QString& url);

// "<host>-<id>.har" with the host in its ASCII form and anything outside [A-Za-z0-9._-] as "_";
// "Kestrova" for a URL without a host.
QString mitmHarFileName(const MitmExchange& exchange);

// The steps behind the rows, each complete on its own (the menu spawns them).
namespace mitm_menu {
// True when the user accepted the private-data question now or earlier in this run.
QCoro::Task<bool> passPrivacyGate(sc::Container& container, QString actionLabel);
// One side's body from the core; none without a size, while running, or when the core lost it.
QCoro::Task<std::optional<MitmBody>> fetchBody(sc::Container& container, MitmExchange exchange, bool response);
QCoro::Task<void> copyCurl(sc::Container& container, MitmExchange exchange);
QCoro::Task<void> copyRaw(sc::Container& container, MitmExchange exchange, bool response);
QCoro::Task<void> copyResponseBody(sc::Container& container, MitmExchange exchange);
// Copies recorded bytes as Base64, after the private-data question.
QCoro::Task<void> copyBase64(sc::Container& container, QByteArray bytes);
QCoro::Task<void> exportHar(sc::Container& container, MitmExchange exchange);
QCoro::Task<void> addRejectRule(sc::Container& container, MitmMenuAnchor anchor, MitmExchange exchange,
                                std::optional<MitmModule> module);
QCoro::Task<void> addMapLocalRule(sc::Container& container, MitmMenuAnchor anchor, MitmExchange exchange,
                                  std::optional<MitmModule> module);
// Copies the text and says so in a banner.
QCoro::Task<void> copyText(sc::Container& container, QString text);
}  // namespace mitm_menu

}  // namespace ks::features
