#pragma once
// How much of a subscription profile's traffic is used and when it expires, from the usage header
// its download carried: the used and total amounts, the expiry date when it fits beside them, and
// a thin bar. Draws nothing for a subscription without a total. Immutable.
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/profile.h"

#include <QString>

namespace ks::widgets {

// "1.5GB / 10GB": used (upload + download) and total in the app's traffic units.
QString subscriptionUsageText(const SubscriptionInfo& info);
// The local expiry date "yyyy-MM-dd", or `infinite` for an expiry of 0.
QString subscriptionExpiryText(const SubscriptionInfo& info, const QString& infinite);
// Used / total, clamped to 0..1 (0 without a total).
double subscriptionProgress(const SubscriptionInfo& info);

class SubscriptionInfoView : public tk::StatelessView {
 public:
  explicit SubscriptionInfoView(SubscriptionInfo info) : info(info) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  SubscriptionInfo info;
};

}  // namespace ks::widgets
