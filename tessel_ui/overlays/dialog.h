#pragma once
// The kit's alert dialog card, the layout of its actions, and the floating route it opens in:
// the card fades in while it shrinks from 1.2 times its size, over a veil on the same spring.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/routes.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/motion.h"

#include <QString>
#include <any>
#include <functional>
#include <memory>
#include <optional>

namespace tk {
class RenderBox;
}

namespace tessel {

// The alert spring: mass 1, a perceived 275 ms without bounce, run over 0.404 s and pulled to end at 1.
const SpringCurve& alertSpringCurve();

// The alert motion a pop-up route takes on: a 404 ms transition, the card scaled and faded on the
// spring, and the barrier veiled on the same spring. The route owns it and disposes it with itself.
class AlertMotion {
 public:
  explicit AlertMotion(tk::TransitionRoute& route) : route_(route) {}
  ~AlertMotion();
  static constexpr tk::Duration kDuration = tk::ms(404);
  // The route's animation through the spring (the flipped spring on the way back), made on first use.
  tk::Animation* spring();
  // The card's transition; `scaleOrigin` (none: the centre) picks the point it scales about.
  tk::ViewPtr buildTransitions(tk::ViewPtr child, std::function<tk::Alignment(tk::BuildContext&, tk::Size)> scaleOrigin = {});
  // The barrier; an offstage route gets it bare, else under a veil of `color` on the spring.
  tk::ViewPtr buildBarrier(bool dismissible, const QString& label, std::optional<Color> color, bool offstage,
                           std::function<void()> onDismiss);
  void dispose();

 private:
  tk::TransitionRoute& route_;
  std::unique_ptr<tk::CurvedAnimation> spring_;
};

// Routes a new dialog may open from (a dialog or form sheet that holds the focus).
class AlertHostRoute {
 public:
  virtual ~AlertHostRoute() = default;
};

// The floating dialog route: the alert motion, a barrier that dismisses when asked, the page scoped
// and named for assistive technology inside a safe area.
class AlertRoute : public tk::PopupRoute, public AlertHostRoute {
 public:
  AlertRoute(std::function<tk::ViewPtr(tk::BuildContext&)> builder, bool dismissible, Color barrierColor, QString label);
  ~AlertRoute() override;
  tk::ViewPtr buildPage(tk::BuildContext& ctx, tk::Animation*, tk::Animation*) override;
  tk::ViewPtr buildTransitions(tk::BuildContext& ctx, tk::Animation*, tk::Animation*, tk::ViewPtr child) override;
  tk::ViewPtr buildModalBarrier() override;
  void dispose() override;
  AlertMotion& motion() { return motion_; }
  std::function<tk::ViewPtr(tk::BuildContext&)> builder;

 private:
  AlertMotion motion_{*this};
};

// Pushes `child` as a floating dialog on the nearest navigator of `ctx`; the future completes with
// the value it is popped with (empty when dismissed by the barrier).
rt::Future<std::any> showFloatingDialog(tk::ViewPtr child, tk::BuildContext& ctx, bool dismissible = true);

// Lays out a dialog's actions: two that fit side by side, (w − 8) / 2 each; otherwise stacked full
// width, 8 apart, the second to the last from the top and the first at the bottom.
class AlertActions : public tk::StatelessView {
 public:
  explicit AlertActions(tk::Views actions) : actions(std::move(actions)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::Views actions;
  std::optional<Color> fill;  // of the non-primary actions; none: one level above the surface
  bool destructive = false;   // the last action destroys; none is then filled with the primary colour
};

// A dialog's action: a text button reading `label` that takes its look from its place among the
// dialog's actions (AlertActions) and the keyboard like any button; disabled without `onPressed`.
tk::ViewPtr alertActionButton(QString label, tk::Fn<void()> onPressed, bool autofocus = false);

// How one dialog action looks, by its role; the button inside reads it from `AlertActionScope`.
struct AlertActionStyle {
  Color foreground, background, pressedBackground, disabledForeground, disabledBackground;
  Color focusedOverlay, hoveredOverlay;
  bool emphasized = false;   // the body text emphasized (primary) or at weight 500
  bool ringStandsOff = false;
  bool operator==(const AlertActionStyle&) const = default;
};
AlertActionStyle alertActionStyleFor(bool primary, bool destructive, Color fill, const ColorScheme& scheme);

// Hands an action's style down to the button it wraps.
class AlertActionScope : public tk::InheritedView {
 public:
  AlertActionScope(AlertActionStyle style, tk::ViewPtr child) : InheritedView(std::move(child)), style(style) {}
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    return !(static_cast<const AlertActionScope&>(old).style == style);
  }
  static const AlertActionStyle* maybeOf(tk::BuildContext& ctx);
  AlertActionStyle style;
};

// The kit's dialog card: a title (with an optional trailing icon), scrolling content and actions,
// centred in the space the keyboard leaves, on the surface of its level.
class AlertDialog : public tk::StatelessView {
 public:
  AlertDialog(QString title, tk::ViewPtr content) : title(std::move(title)), content(std::move(content)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString title;
  tk::ViewPtr icon;
  tk::ViewPtr content;
  tk::Views actions;
  std::optional<tk::EdgeInsets> contentPadding;
  bool compact = false;      // forms and input dialogs
  bool destructive = false;  // the last action destroys
  // The widest the content asks for: 348 less twice the side inset, or 300 with a padding.
  static double contentWidthFor(bool compact, bool hasPadding) { return hasPadding ? 300 : 348 - 2 * (compact ? 16 : 30); }
};

// Lays a title out centred on the whole line with the trailing element at its end.
class CenteredTitle : public tk::MultiChildRenderObjectView {
 public:
  CenteredTitle(tk::ViewPtr title, tk::ViewPtr trailing) : MultiChildRenderObjectView({std::move(title), std::move(trailing)}) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& ctx) const override;
  void updateRenderObject(tk::BuildContext& ctx, tk::RenderObject& r) const override;
};

// The rectangle of the first shaped physical surface at or below `box`, in `box`'s coordinates;
// the box's own rectangle when there is none.
tk::Rect surfaceRectIn(tk::RenderBox& box);

}  // namespace tessel
