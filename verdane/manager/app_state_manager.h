#pragma once
// Two managers of the root view's stack: `AppStateManager` ties the app's lifecycle and a few
// states to actions (shown flag, resume work, group refresh, suspend, platform brightness, icon
// warming);
// `AppEnvManager` marks every screen with a "SAFE MODE" corner ribbon while safe mode is on.
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/element.h"
#include <QStringList>
#include <functional>

namespace ks {

// Where the app state manager warms icons: the icons of the proxy groups and the covers of the
// icon sets are loaded into the icon caches before a page shows them. The app (which owns the
// caches) overrides it; the default warms nothing.
struct IconPrecachePort {
  std::function<void(const QStringList& icons)> precache;
};
IconPrecachePort* noIconPrecache(sc::Ref ref);
inline constexpr sc::Provider<IconPrecachePort*> iconPrecachePortProvider{"iconPrecachePortProvider", sc::keepAlive,
                                                                          &noIconPrecache};

// Listens from its set-up to its disposal; owns its listeners and its lifecycle registration.
class AppStateManager : public tk::StatefulView {
 public:
  explicit AppStateManager(tk::ViewPtr child) : child(std::move(child)) {}
  tk::ViewPtr child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The ribbon's colour: translucent deep red.
inline constexpr uint32_t kSafeModeRibbonColor = 0xA0B71C1C;

// The child, with the ribbon at the top end corner while safe mode is on.
class AppEnvManager : public tk::ConsumerView {
 public:
  explicit AppEnvManager(tk::ViewPtr child) : child(std::move(child)) {}
  tk::ViewPtr child;
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
};

}  // namespace ks
