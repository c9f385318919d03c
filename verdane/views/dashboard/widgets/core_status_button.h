#pragma once
// The toolbar's core status button: a spinner, check mark or circular arrow for the core's
// connection, holding the spinner at least 600 ms once connecting starts; a tap asks to restart
// the core. Owns its hold timer and its subscription to the core status.
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/app_enums.h"

namespace ks::views {

class CoreStatusButton : public tk::StatefulView {
 public:
  CoreStatusButton() = default;
  std::unique_ptr<tk::StateBase> createState() const override;
  static constexpr int kConnectingHoldMs = 600;
};

}  // namespace ks::views
