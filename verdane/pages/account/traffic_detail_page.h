#pragma once
// The signed-in user's traffic log: one card per record the panel returns (date, rate, upload,
// download, total), fetched again at every opening and by its refresh action. Its state owns
// the list; the panel is reached through `accountApiOf`.
#include "platform/toolkit/widgets/element.h"

namespace ks::pages {

class TrafficDetailPage : public tk::StatefulView {
 public:
  TrafficDetailPage() = default;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ks::pages
