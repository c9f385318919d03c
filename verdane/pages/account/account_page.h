#pragma once
// The home shell's account tab: the summary card of the signed-in user (plan, expiry, traffic,
// balance, devices and the store's buy, renew, reset and top-up buttons) over the menu sections
// that lead to orders, the traffic log, tickets, live chat, the operator's links, the knowledge
// base, invite codes, gift cards, the password, the settings and sign-out. It shows the account
// state's copies of the user and the subscription and refreshes them through the panel action.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/account.h"

#include <QDateTime>
#include <optional>

namespace tk {
class Animation;
}

namespace ks::pages {

// The account tab; its state owns the page's copies of the two records, the loading and error
// marks, the e-mail visibility and the buy button's press animation.
class ProfileFragment : public tk::StatefulView {
 public:
  ProfileFragment() = default;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The buy button's press scale, eased in and out between 1.0 and 0.95 (it is applied to values
// already in that range).
tk::CurvePtr buyPressCurve();

// The card at the top of the account tab, drawn from the page's records. Immutable.
class AccountSummaryCard : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  std::optional<UserInfo> user;
  std::optional<SubscribeInfo> subscription;
  QDateTime now;  // the moment days and expiry are measured from
  bool emailVisible = true;
  bool store = true;  // the remote configuration's "Store"
  tk::Animation* buyScale = nullptr;  // 1.0 at rest, 0.95 pressed; none: no press motion
  tk::Fn<void()> onToggleEmail, onTopUp, onBuy, onRenew, onReset;
  tk::Fn<void(bool)> onBuyPressed;  // true on press, false on release or cancel
};

}  // namespace ks::pages
