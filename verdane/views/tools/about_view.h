#pragma once
// The about page: the app's icon, name, version and description, a manual update check, and the
// hidden unlock of developer mode (ten quick taps on the icon).
#include "platform/runtime/runtime.h"
#include "platform/state/container.h"
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/element.h"

#include <QCoro/QCoroTask>

namespace ks::views {

// The app icon's image asset (a resource of this library).
inline constexpr const char* kAppIconAsset = ":/assets/images/icon.png";

class AboutView : public tk::ConsumerView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
};

// Runs one manual update check under the checkUpdate loading flag and hands its answer to the
// panel action as a check the user asked for; nothing while a check runs already.
QCoro::Task<void> checkForUpdateByHand(sc::Container* container);

// Counts taps on its child: the tenth, each within 1500 ms of the one before, calls `onUnlock`
// and starts the count again; a longer pause starts it again too. Its state owns the reset timer.
class DeveloperModeDetector : public tk::StatefulView {
 public:
  static constexpr rt::Millis kResetAfter = 1500;
  static constexpr int kTaps = 10;
  DeveloperModeDetector(tk::ViewPtr child, tk::Fn<void()> onUnlock) : child(std::move(child)), onUnlock(std::move(onUnlock)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  tk::ViewPtr child;
  tk::Fn<void()> onUnlock;
};

}  // namespace ks::views
