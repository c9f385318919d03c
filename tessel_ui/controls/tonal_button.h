#pragma once
// Tonal buttons: the quiet pill buttons of bars, the dock, section headers and compact rows. A
// TonalButtonTheme restyles the icon and filled buttons below it for one TonalButtonSize (a solid
// surface colour, goo panes or glass panes); TonalButton is one labelled pill; TonalButtonGroup
// puts several buttons on one pill with a hover mark that glides between them.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "tessel_ui/controls/button_size.h"
#include "tessel_ui/controls/button_theme.h"
#include "tessel_ui/surfaces/icons/glyph.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace tk {
class RenderBox;
}

namespace tessel {

// Restyles the IconButtons (circles of `extent`) and FilledButtons (`extent` high, padding 14)
// below it: transparent on a shared background the parent paints, goo panes inside a goo surface,
// glass panes when `glass` is asked for, else the raised surface colour.
class TonalButtonTheme : public tk::StatelessView {
 public:
  TonalButtonTheme(TonalButtonSize size, tk::ViewPtr child) : size(size), child(std::move(child)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  // Whether the tonal buttons below are glass buttons; false without a theme.
  static bool glassOf(tk::BuildContext& ctx);
  // The icon and filled styles the theme installs, for its looks.
  static ButtonStyle iconStyleOf(tk::BuildContext& ctx, TonalButtonSize size, bool sharedBackground, bool glass);
  static ButtonStyle filledStyleOf(tk::BuildContext& ctx, TonalButtonSize size, bool sharedBackground, bool glass);
  TonalButtonSize size;
  bool sharedBackground = false;
  bool glass = false;
  tk::ViewPtr child;
};

// One labelled tonal pill: `onSurface` text on the raised surface colour, at least `extent` high,
// with an elastic press while it has a callback.
class TonalButton : public tk::StatelessView {
 public:
  TonalButton(TonalButtonSize size, QString label, tk::Fn<void()> onPressed = {})
      : size(size), label(std::move(label)), onPressed(std::move(onPressed)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  TonalButtonSize size;
  GlyphPtr glyph;  // optional, drawn solid before the label
  QString label;
  tk::Fn<void()> onPressed;
};

class HoverSlotState;

// The mark that glides under the hovered button of a group. Owned by the group's state, which
// provides its clocks; the slots report to it and its painter reads it at paint time.
class HoverMark : public tk::ChangeNotifier {
 public:
  explicit HoverMark(tk::TickerProvider* clocks);
  ~HoverMark() override;
  // A slot took the pointer: glide from the last place while visible, else show there at once.
  void enter(HoverSlotState* slot, tk::RenderBox* box);
  // The slot lost the pointer (ignored unless it is the current one): fade out in place.
  void leave(HoverSlotState* slot);
  // The rectangle to paint in the stack's coordinates, or none while hidden; remembers it.
  std::optional<tk::Rect> rect();
  double fade() const { return fade_->value(); }
  double slide() const { return slide_->value(); }
  const std::optional<tk::Rect>& lastRect() const { return lastRect_; }
  HoverSlotState* slot() const { return slot_; }
  void dispose();
  std::shared_ptr<tk::GlobalKey<>> stackKey = tk::globalKey<>("hover mark stack");

 private:
  std::optional<tk::Rect> slotRect() const;
  std::unique_ptr<tk::AnimationController> slide_, fade_;
  HoverSlotState* slot_ = nullptr;
  tk::RenderBox* slotBox_ = nullptr;
  std::optional<tk::Rect> fromRect_, lastRect_;
  bool disposed_ = false;  // the group has gone; slots going after it change nothing
};

// Buttons side by side on one shared pill; with two or more a hover mark glides between them.
class TonalButtonGroup : public tk::StatefulView {
 public:
  TonalButtonGroup(TonalButtonSize size, tk::Views buttons) : size(size), buttons(std::move(buttons)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  TonalButtonSize size;
  tk::Views buttons;
};

// The group's state: owns the held pointer of a glass group and the hover mark.
class TonalButtonGroupState : public tk::TickerProviderState<TonalButtonGroup> {
 public:
  void dispose() override;
  tk::ViewPtr build(tk::BuildContext& ctx) override;
  HoverMark* hoverMark() const { return mark_.get(); }

 private:
  std::shared_ptr<HoverMark> mark_;
  std::optional<int> pressedPointer_;
};

}  // namespace tessel
