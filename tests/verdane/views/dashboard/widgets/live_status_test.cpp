// The live statuses: their order, keys and the indicator's looks.
#include "verdane/l10n/app_localizations.h"
#include "verdane/views/dashboard/widgets/live_status_model.h"

#include <gtest/gtest.h>
#include <ostream>

// QString lives in the global namespace, so these overloads must too: GoogleTest finds them by
// argument-dependent lookup, and a failed comparison prints readable text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(", ").toStdString() << ']'; }

namespace ks::views {
namespace {

// Only the name is set, so modules in these tests differ by name alone.
MitmModule module(const QString& name) {
  MitmModule m;
  m.name = name;
  return m;
}

// Collects pillKind(), not key(): the kind changes with the core's state, while the key stays the
// same across it.
QStringList keysOf(const QList<LiveStatus>& statuses) {
  QStringList out;
  for (const LiveStatus& s : statuses) out << s.pillKind();
  return out;
}

TEST(LiveStatuses, GatherInOrderWithExactlyOneCoreEntry) {
  const auto ready = panel::UpdateDownload::readyAt("v2", "/tmp/setup.exe");
  const auto downloading = panel::UpdateDownload::downloading("v2", 10, 100);
  struct Case {
    CoreStatus core;
    std::optional<panel::UpdateDownload> download;
    QList<MitmModule> awaiting;
    QStringList want;
  };
  // The second and third cases pin the core entry's place: disconnected it leads the list,
  // connected it goes last, behind the update and the consent.
  const Case cases[] = {
      {CoreStatus::connected, std::nullopt, {}, {"core-connected"}},
      {CoreStatus::disconnected, ready, {module("Ads")}, {"core-disconnected", "update-ready", "consent"}},
      {CoreStatus::connected, downloading, {module("Ads")}, {"update", "consent", "core-connected"}},
      {CoreStatus::connecting, std::nullopt, {}, {"core-connecting"}},
  };
  for (const Case& c : cases) EXPECT_EQ(keysOf(liveStatusesOf(c.core, c.download, c.awaiting)), c.want);
  const auto consent = liveStatusesOf(CoreStatus::connected, std::nullopt, {module("Ads"), module("Scripts")});
  // Index 0 is the consent because a connected core sorts last; the assert guards the dereference
  // below.
  ASSERT_TRUE(consent[0].consent());
  EXPECT_EQ(consent[0].consent()->names, (QStringList{"Ads", "Scripts"}));
  // A card keeps its key while its payload changes.
  EXPECT_EQ(liveStatusesOf(CoreStatus::connecting, {}, {})[0].key(), liveStatusesOf(CoreStatus::connected, {}, {})[0].key());
}

TEST(LiveStatuses, PillLooksAndLabels) {
  const AppLocalizations& l10n = currentAppLocalizations();
  // Gives three entries in order: core, update, consent. The count passed to pillLookOf is chosen
  // by hand, and a count of 1 is left out of the label.
  const auto stopped = liveStatusesOf(CoreStatus::disconnected, panel::UpdateDownload::readyAt("v2", "x"), {module("A")});
  PillLook look = pillLookOf(stopped[0], 3, l10n);
  EXPECT_EQ(look.tone, PillTone::error);
  EXPECT_EQ(pillSemanticLabel(look), "Core stopped, 3");
  EXPECT_EQ(pillSemanticLabel(pillLookOf(stopped[0], 1, l10n)), "Core stopped");
  EXPECT_EQ(pillSemanticLabel(pillLookOf(stopped[1], 1, l10n)), "Update ready, 100%");

  // 18 MiB of 43 MiB: 18 / 43 = 0.4186, and the percentage is cut to 41, not rounded to 42.
  const auto big = panel::UpdateDownload::downloading("v9.9.9", 18874368, 45088768);
  const LiveStatus downloading{UpdateStatus{big}, std::nullopt};
  look = pillLookOf(downloading, 2, l10n);
  EXPECT_EQ(look.trailing, "41%");  // no count while downloading
  EXPECT_NEAR(*downloadFraction(big), 0.4186, 1e-4);
  EXPECT_EQ(downloadProgressText(big), "18MB / 43MB");
  // A total of 0 means the size is unknown: there is no fraction, and the bytes received, 1536 /
  // 1024 = 1.5KB, replace both the percentage and the "done / total" text.
  const auto unknown = panel::UpdateDownload::downloading("v9.9.9", 1536, 0);
  EXPECT_EQ(downloadFraction(unknown), std::nullopt);
  EXPECT_EQ(downloadPercentText(unknown), "1.5KB");
  EXPECT_EQ(downloadProgressText(unknown), "1.5KB");
}

TEST(LiveStatuses, PreviewSamplesAreSeparateCards) {
  const auto samples = liveStatusPreviewSamples();
  QStringList keys;
  for (const LiveStatus& s : samples) keys << s.key();
  // Live core statuses share one key, so the samples need keys of their own for stopped, starting
  // and running to stand as separate cards.
  EXPECT_EQ(keys, (QStringList{"stopped", "starting", "ready", "downloading", "consent", "running"}));
}

}  // namespace
}  // namespace ks::views
