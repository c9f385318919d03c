#pragma once
// The live statuses: what needs the user now (a stopped or starting core, an app update that
// downloads or waits to install, modules off until the user agrees), gathered in a fixed order,
// and the texts and keys the indicator and the deck draw them with. Plain values; no view.
#include "verdane/common/panel/update_download.h"
#include "verdane/models/app/app_enums.h"
#include "verdane/models/app/stored_items.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace tk {
class WatchRef;
}
namespace ks {
class AppLocalizations;
}

namespace ks::views {

struct CoreLiveStatus {
  CoreStatus status = CoreStatus::connected;
  bool operator==(const CoreLiveStatus&) const = default;
};
struct UpdateStatus {
  panel::UpdateDownload download;
  bool operator==(const UpdateStatus& o) const { return valueEquals(download, o.download); }
};
struct MitmConsentStatus {
  QStringList names;  // in stored order
  bool operator==(const MitmConsentStatus&) const = default;
};

// One live status: a closed family of three variants, with an id only for preview samples.
struct LiveStatus {
  std::variant<CoreLiveStatus, UpdateStatus, MitmConsentStatus> value;
  std::optional<QString> id;
  bool operator==(const LiveStatus&) const = default;

  const CoreLiveStatus* core() const { return std::get_if<CoreLiveStatus>(&value); }
  const UpdateStatus* update() const { return std::get_if<UpdateStatus>(&value); }
  const MitmConsentStatus* consent() const { return std::get_if<MitmConsentStatus>(&value); }
  bool isRunningCore() const { return core() && core()->status == CoreStatus::connected; }
  // The id, else the variant: one card per variant in live use.
  QString key() const;
  // The key the indicator animates between looks by.
  QString pillKind() const;
};

// The statuses in order: a stopped or starting core, a ready or a downloading update, modules
// awaiting consent, a running core (last). Always holds exactly one core entry.
QList<LiveStatus> liveStatusesOf(CoreStatus held, const std::optional<panel::UpdateDownload>& download,
                                 const QList<MitmModule>& awaiting);
// The same from the state, watched so that the caller rebuilds when one of the inputs changes.
QList<LiveStatus> watchLiveStatuses(tk::WatchRef& ref);
// The six samples the preview shows, each with its own id.
QList<LiveStatus> liveStatusPreviewSamples();

// Received × 100 / total with "%" when the total is known, else the received amount.
QString downloadPercentText(const panel::UpdateDownload& download);
// The received amount, with " / " and the total when the total is known.
QString downloadProgressText(const panel::UpdateDownload& download);
// received / total, none while the total is unknown.
std::optional<double> downloadFraction(const panel::UpdateDownload& download);

// The indicator's look of a status.
enum class PillTone { error, plain, success, warning };
struct PillLook {
  PillTone tone = PillTone::plain;
  QString label;
  std::optional<QString> trailing;  // the count (2 or more) or the progress
};
PillLook pillLookOf(const LiveStatus& status, int count, const AppLocalizations& l10n);
// The label, then ", " and the trailing text when there is one.
QString pillSemanticLabel(const PillLook& look);

}  // namespace ks::views
