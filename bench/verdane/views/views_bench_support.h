#pragma once
// What the view benchmarks share: dialogs that show nothing (a bench measures frames, not
// banners) and the app's message tables as the tests load them.
#include "tests/verdane/ui/app_harness.h"
#include "verdane/providers/state_global.h"

#include <QString>

namespace ks::bench {

class QuietDialogs final : public AppDialogs {
 public:
  void showBanner(const QString&, BannerLevel) override {}
  void showAlert(const QString&, const QString&) override {}
};

using AppMessages = ks::testing::AppMessagesDelegate;

}  // namespace ks::bench
