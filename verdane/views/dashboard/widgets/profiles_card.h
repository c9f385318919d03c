#pragma once
// The profiles card of the retired card kind: the current profile's name, source or days left,
// its last update, and either the subscription's usage as a wavy bar or the applied counts of
// groups, proxies and rules (a placeholder while they load). Keeps no state but the counts watch.
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/profile.h"
#include <QDateTime>
#include <optional>

namespace ks::views {

struct ProfileUsage {
  double fraction = 0;  // 0..1
  int64_t total = 0, used = 0;
  bool operator==(const ProfileUsage&) const = default;
};
// The usage of a subscription with a total above 0; none otherwise.
std::optional<ProfileUsage> profileUsageOf(const std::optional<Profile>& profile);
// The subscription's expiry as a local time when it is 1 or more.
std::optional<QDateTime> profileExpiryOf(const std::optional<Profile>& profile);
// Whole days from `now` to the expiry, 0 when past.
int64_t profileDaysLeft(const QDateTime& expiry, const QDateTime& now);
// "42%": halves away from zero.
QString profilePercentOf(double fraction);

// The wavy progress bar: a wave up to the fraction, the straight track after it, an end dot.
class WavyProgressPainter final : public tk::CustomPainter {
 public:
  WavyProgressPainter(double fraction, tk::Color active, tk::Color track) : fraction(fraction), active(active), track(track) {}
  void paint(tk::Canvas& c, tk::Size size) override;
  bool shouldRepaint(const tk::CustomPainter& old) const override;
  double fraction;
  tk::Color active, track;
};

class ProfilesCard : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

}  // namespace ks::views
