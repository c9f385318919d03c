#pragma once
// Swaps one child for another with a fade-through: the old child fades out quickly, then the new
// one fades in while it grows from 92 % to full size. PageTransitionSwitcher keeps the entering
// and leaving children with their animations; FadeThroughTransition draws one of them.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include <QStringList>
#include <functional>

namespace tk {
class Animation;
}  // namespace tk

namespace tessel {

inline constexpr tk::Duration kFadeThroughDuration = tk::ms(300);

// Draws `child` brought in by `animation` and taken out by `secondaryAnimation`.
class FadeThroughTransition : public tk::StatelessView {
 public:
  FadeThroughTransition(tk::Animation* animation, tk::Animation* secondaryAnimation, tk::ViewPtr child)
      : animation(animation), secondaryAnimation(secondaryAnimation), child(std::move(child)) {}
  tk::Animation* animation;
  tk::Animation* secondaryAnimation;
  tk::ViewPtr child;
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

// The fade-through values at animation value t: the entering opacity and scale, the leaving opacity.
double fadeThroughInOpacity(double t);
double fadeThroughInScale(double t);
double fadeThroughOutOpacity(double t);

// Keeps each child until its leaving animation ends; a child of the same type and key as the
// current one updates it in place. The animations belong to the switcher.
class PageTransitionSwitcher : public tk::StatefulView {
 public:
  using TransitionBuilder = tk::Fn<tk::ViewPtr(tk::ViewPtr child, tk::Animation* primary, tk::Animation* secondary)>;
  using LayoutBuilder = std::function<tk::ViewPtr(tk::Views entries)>;
  PageTransitionSwitcher(tk::Duration duration, TransitionBuilder transition, LayoutBuilder layout, tk::ViewPtr child)
      : duration(duration), transitionBuilder(std::move(transition)), layoutBuilder(std::move(layout)), child(std::move(child)) {}
  tk::Duration duration;
  bool reverse = false;
  TransitionBuilder transitionBuilder;
  LayoutBuilder layoutBuilder;
  tk::ViewPtr child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The text forms of the entries the switcher mounted at `switcher` keeps, oldest first:
// "PageTransitionSwitcherEntry#", a short hash of the entry, then "(", the child, ")".
QStringList describePageTransitionSwitcherEntries(tk::BuildContext& switcher);

// Content replaced in place with the fade-through, over 300 ms (none while the platform asks for
// no animations); the children sit by `alignment`, clipped to the box.
class FadeThroughBox : public tk::StatelessView {
 public:
  explicit FadeThroughBox(tk::ViewPtr child, tk::Alignment alignment = tk::Alignment::center())
      : child(std::move(child)), alignment(alignment) {}
  tk::ViewPtr child;
  tk::Alignment alignment;
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

}  // namespace tessel
