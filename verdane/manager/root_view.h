#pragma once
// The root view the entry runs: the container's scope around the kit root with the app's themes,
// locale and pages, every page wrapped in the stack of managers, and the first-frame hand-off to
// the boot object. The boot object owns the container; the view only borrows it.
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/routes.h"
#include <QRegularExpression>
#include <QString>
#include <functional>

namespace ks::hostlink {
struct NetworkState;
}

namespace ks {

class Bootstrap;

// The pages of the root navigator, given by the app: the first page and a page by route name,
// and the key the root navigator takes (none: its own).
struct RootPages {
  std::shared_ptr<tk::GlobalKeyBase> navigatorKey;
  std::function<tk::ViewPtr()> home;
  std::function<tk::ViewPtr(const QString& routeName)> route;
  // The route each page goes into on the root navigator; none: the kit root's card page route.
  std::function<tk::RoutePtr(tk::ViewPtr page, const tk::RouteSettings& settings)> pageRoute;
  // What an emoji sequence is, for the kit's emoji font; none draws emoji with the text's font.
  std::shared_ptr<const QRegularExpression> emojiPattern;
};

// The managers around a page, from the outside in (safe-mode ribbon, locale, view size, window,
// tray, system proxy, app state, core events, connectivity, and with `windowHeader` the app's
// own caption bar), the page innermost; `onConnectivityChanged` hears every native network event;
// Escape pops the navigator of `rootNavigator`.
tk::ViewPtr buildManagerStack(tk::ViewPtr child,
                              std::function<void(const hostlink::NetworkState&)> onConnectivityChanged = {},
                              bool windowHeader = false, std::shared_ptr<tk::GlobalKeyBase> rootNavigator = {});

// The kit root over the surrounding scope's container: the light and dark themes (the generated
// scheme of each brightness with the chosen font family), language, text scale, glass and pages;
// `wrap` puts the managers around each page. It follows every setting at the next frame.
tk::ViewPtr buildAppRoot(RootPages pages, std::function<tk::ViewPtr(tk::ViewPtr)> wrap = {});

// The root view over a booted container: the boot object's attach step runs after the first
// rendered frame (when the root navigator has not mounted by then, the process ends with exit
// code 0 instead), and the root's teardown starts the exit sequence.
tk::ViewPtr buildRootView(Bootstrap& boot, RootPages pages);

}  // namespace ks
