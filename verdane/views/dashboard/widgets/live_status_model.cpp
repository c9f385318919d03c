/*
 * Gathers three inputs, the held core status, the update download and the modules awaiting
 * consent, into one ordered list, and turns a status into the keys, tone and texts the indicator
 * shows. watchLiveStatuses only reads the providers; liveStatusesOf does the ordering from plain
 * values, so it can run without any state. The download texts share one rule: a total of 0 or less
 * means unknown.
 */
#include "verdane/views/dashboard/widgets/live_status_model.h"

#include "platform/toolkit/state/state_binding.h"
#include "verdane/l10n/l10n.h"
#include "verdane/providers/mitm_state.h"
#include "verdane/providers/runtime_options.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/views/dashboard/widgets/blocks.h"

namespace ks::views {

QString LiveStatus::key() const {
  if (id) return *id;
  if (core()) return QStringLiteral("core");
  if (update()) return QStringLiteral("update");
  return QStringLiteral("consent");
}

// A finished download gets its own key while one still running keeps the plain one, so progress
// alone never changes the key but completion does. Ready updates and core entries ignore the id;
// the others fall back to key().
QString LiveStatus::pillKind() const {
  if (const UpdateStatus* u = update(); u && u->download.ready()) return QStringLiteral("update-ready");
  if (const CoreLiveStatus* c = core()) return QStringLiteral("core-") + enumName(c->status);
  return key();
}

QList<LiveStatus> liveStatusesOf(CoreStatus held, const std::optional<panel::UpdateDownload>& download,
                                 const QList<MitmModule>& awaiting) {
  QList<LiveStatus> out;
  // This test and the one at the end exclude each other, which is what yields the single core
  // entry. A connected core with a download and one waiting module gives update, consent, core; a
  // disconnected one gives core, update, consent.
  if (held != CoreStatus::connected) out.push_back({CoreLiveStatus{held}, std::nullopt});
  if (download) out.push_back({UpdateStatus{*download}, std::nullopt});
  if (!awaiting.isEmpty()) {
    MitmConsentStatus consent;
    for (const MitmModule& m : awaiting) consent.names.push_back(m.name);
    out.push_back({std::move(consent), std::nullopt});
  }
  if (held == CoreStatus::connected) out.push_back({CoreLiveStatus{held}, std::nullopt});
  return out;
}

QList<LiveStatus> watchLiveStatuses(tk::WatchRef& ref) {
  const CoreStatus held = ref.watch(heldCoreStatusProvider);
  const std::optional<panel::UpdateDownload> download = ref.watch(updateDownloadStateProvider);
  const QList<MitmModule> awaiting = ref.watch(mitmModulesToAgreeProvider);
  return liveStatusesOf(held, download, awaiting);
}

// Built by hand because liveStatusesOf could not return two core entries or two updates. The
// distinct ids keep the keys of such pairs apart.
QList<LiveStatus> liveStatusPreviewSamples() {
  const QString version = QStringLiteral("v9.9.9");
  return {
      {CoreLiveStatus{CoreStatus::disconnected}, QStringLiteral("stopped")},
      {CoreLiveStatus{CoreStatus::connecting}, QStringLiteral("starting")},
      {UpdateStatus{panel::UpdateDownload::readyAt(version, QString())}, QStringLiteral("ready")},
      {UpdateStatus{panel::UpdateDownload::downloading(version, 18874368, 45088768)}, QStringLiteral("downloading")},
      {MitmConsentStatus{{QStringLiteral("Ads"), QStringLiteral("Scripts")}}, QStringLiteral("consent")},
      {CoreLiveStatus{CoreStatus::connected}, QStringLiteral("running")},
  };
}

QString downloadPercentText(const panel::UpdateDownload& d) {
  // With whole byte counts the division drops the remainder: the preview's 18874368 of 45088768
  // gives 41%, not 42%.
  if (d.total > 0) return QString::number(d.received * 100 / d.total) + QLatin1Char('%');
  return trafficShowOf(double(d.received)).show();
}

QString downloadProgressText(const panel::UpdateDownload& d) {
  QString text = trafficShowOf(double(d.received)).show();
  if (d.total > 0) text += QStringLiteral(" / ") + trafficShowOf(double(d.total)).show();
  return text;
}

std::optional<double> downloadFraction(const panel::UpdateDownload& d) {
  // Also keeps the division below from meeting a zero total. The result is not clamped.
  if (d.total <= 0) return std::nullopt;
  return double(d.received) / double(d.total);
}

PillLook pillLookOf(const LiveStatus& status, int count, const AppLocalizations& l10n) {
  PillLook look;
  std::optional<QString> countText;
  // A single status carries no number. The update looks leave the count out, since their trailing
  // text holds the progress.
  if (count >= 2) countText = QString::number(count);
  if (const CoreLiveStatus* c = status.core()) {
    const bool stopped = c->status == CoreStatus::disconnected;
    look.tone = stopped ? PillTone::error : PillTone::plain;
    look.label = stopped ? l10n.coreStopped() : l10n.connecting();
    look.trailing = countText;
  } else if (const UpdateStatus* u = status.update()) {
    if (u->download.ready()) {
      look.tone = PillTone::success;
      look.label = l10n.updateReady();
      // Fixed text, so it does not depend on the byte counts of the finished download.
      look.trailing = QStringLiteral("100%");
    } else {
      look.label = l10n.downloadingUpdate();
      look.trailing = downloadPercentText(u->download);
    }
  } else {
    look.tone = PillTone::warning;
    look.label = l10n.mitmModulesTurnedOff();
    look.trailing = countText;
  }
  return look;
}

QString pillSemanticLabel(const PillLook& look) {
  return look.trailing ? look.label + QStringLiteral(", ") + *look.trailing : look.label;
}

}  // namespace ks::views
