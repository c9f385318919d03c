#pragma once
// The page on which the user builds a custom profile: the overview of its sections with their
// status, the proxy-group list, the import of a foreign configuration, and what happens when the
// page is left (a new profile left untouched is deleted; a changed one is touched and applied).
#include "platform/toolkit/widgets/element.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace ks {
class AppLocalizations;
}

namespace ks::views {

// The page; it publishes the profile id to everything inside it. Its state owns the baseline
// of the profile's inputs and the flags of the leave.
class CustomProfileView : public tk::StatefulView {
 public:
  CustomProfileView(int64_t profileId, bool isNew) : profileId(profileId), isNew(isNew) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  int64_t profileId;
  bool isNew;
};

// The page of the further sections: dialers, NTP, sniffer, TUN.
class MoreSectionsView : public tk::StatelessView {
 public:
  explicit MoreSectionsView(int64_t profileId) : profileId(profileId) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  int64_t profileId;
};

// The value texts of the overview rows. A status: the error colour with issues, else the
// tertiary colour in effect, else the muted colour. A count: "issues / count" in the error colour
// with issues, else the count (empty without one).
enum class StatusTone { muted, active, error };
StatusTone statusTone(bool active, bool error);
QString countText(std::optional<int64_t> count, int64_t issues);
// "Default" or "n in effect" over dialers, custom NTP, custom sniffer and TUN keys.
QString moreSectionsText(const AppLocalizations& l, int inEffect);
// The import's note on the sub-rules it dropped, the count also in its short form (1.5K).
QString droppedSubRulesNote(const AppLocalizations& l, int64_t dropped);

}  // namespace ks::views
