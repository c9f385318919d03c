#pragma once
// Adds money to the account balance: the current balance, an amount, a payment method with its
// handling fee and the sum to pay; creates a top-up order and hands it to the checkout flow.
// Closes with true after a paid top-up. Its state owns the amount field and what it loaded.
#include "platform/toolkit/widgets/element.h"

namespace ks::pages {

class BalanceRechargePage : public tk::StatefulView {
 public:
  BalanceRechargePage() = default;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ks::pages
