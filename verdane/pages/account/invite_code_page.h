#pragma once
// Invitations and commission: the user's invite codes with the invite statistics, creating a
// code, sharing one as a link (clipboard or a saved QR picture), the commission records, and
// moving commission to the balance or asking for a withdrawal. Its state owns what it loaded,
// the throttles and the busy marks of the two account buttons; the panel is reached through
// `accountApiOf`.
#include "platform/toolkit/widgets/element.h"

namespace ks::pages {

class InviteCodePage : public tk::StatefulView {
 public:
  InviteCodePage() = default;
  std::unique_ptr<tk::StateBase> createState() const override;
  // Creating is refused again within this many milliseconds; withdraw and transfer within 2 s.
  static constexpr int64_t kCreateIntervalMs = 3000;
  static constexpr int64_t kAccountActionIntervalMs = 2000;
  static constexpr int kMaxCodes = 10;
};

}  // namespace ks::pages
