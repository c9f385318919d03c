#pragma once
// Whether the signed-in subscription is still being checked: set by the home view's loader from
// its start until its run has ended, so that views show a neutral state instead of a status that
// is not known yet.
#include "platform/state/container.h"

namespace ks {

class SubscriptionCheckPending final : public sc::Notifier<bool> {
 public:
  bool build(sc::Ref) override { return false; }
};
inline constexpr sc::NotifierProvider<SubscriptionCheckPending> subscriptionCheckPendingProvider{
    "subscriptionCheckPendingProvider", sc::keepAlive};

}  // namespace ks
