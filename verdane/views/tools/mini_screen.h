#pragma once
// The miniature of the app window that the theme page shows: a page sketch of filled shapes
// under a docked, floating or glass bottom bar with four destinations, painted in one colour
// scheme; and the live preview at the top of the page that follows the appearance settings and
// plays page switches.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/theme/color_scheme.h"
#include "verdane/models/app/app_settings.h"
#include "verdane/providers/view_colors.h"

#include <QPainterPath>

#include <optional>

namespace tk {
class Canvas;
}

namespace ks::views {

// The kit scheme generated for a key (pure black applied), from a process-wide cache; UI thread.
tessel::ColorSchemePtr schemeForKey(const ColorSchemeKey& key);
// The scheme of a request as the settings make it, watched.
tessel::ColorSchemePtr watchScheme(tk::WatchRef& ref, ColorSchemeRequest request);

// Where the parts of a miniature of size w x h go; all lengths are multiples of `unit`.
struct MiniGeometry {
  double unit = 0, margin = 0, barHeight = 0, pageBottomInset = 0;
  tk::Rect bar;
  static MiniGeometry of(tk::Size size, bool floating);
};

// The look of one miniature; immutable. Repaints when any field differs (the scheme by value).
struct MiniScreenLook {
  tessel::ColorSchemePtr scheme;
  bool floating = true;
  bool glass = false;
  int page = 0;
  std::optional<int> fromPage;
  double progress = 1;
  TabAnimation tabAnimation = TabAnimation::slide;
  bool operator==(const MiniScreenLook& o) const;
};

// Paints a miniature of `look` into a box of `size` at the canvas origin.
void paintMiniScreen(tk::Canvas& c, tk::Size size, const MiniScreenLook& look);

// The painted miniature; fills its box. With `onSelect`, four tap targets over the bar report
// the destination tapped; without it, a plain picture that takes no taps.
class MiniScreen : public tk::StatelessView {
 public:
  explicit MiniScreen(MiniScreenLook look) : look(std::move(look)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  MiniScreenLook look;
  tk::Fn<void(int)> onSelect;
};

// A miniature at rest on `page` in `scheme`.
std::shared_ptr<MiniScreen> restingMiniScreen(tessel::ColorSchemePtr scheme, bool floating, bool glass, int page = 0);

// The miniature at the top of the theme page, in the scheme the settings produce; its own state
// holds the page shown and the switch under way. A new tab animation setting advances it once.
class ThemeLivePreview : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ks::views
