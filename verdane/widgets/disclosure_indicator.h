#pragma once
// The trailing mark of list rows that open a further page.
#include "platform/toolkit/widgets/element.h"

namespace ks::widgets {

// A fixed 48 x 48 box with the row chevron centred in it, in the ambient icon colour; mirrored in
// right-to-left text. Immutable.
class DisclosureIndicator : public tk::StatelessView {
 public:
  static constexpr double extent = 48;
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

}  // namespace ks::widgets
