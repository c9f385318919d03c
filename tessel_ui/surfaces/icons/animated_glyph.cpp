/*
 * Runs a glyph's fill and its brief swell from two controllers of equal length. A change of `on`
 * noticed in didUpdateView sets them going, and the merged listenable of both makes the builder
 * run again. The builder reads the current values anew and makes a fresh GlyphIcon, so no drawing
 * state is kept between runs.
 */
#include "tessel_ui/surfaces/icons/animated_glyph.h"

#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "platform/toolkit/widgets/transform.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"

#include <cmath>

namespace tessel {

// Half a sine wave: 1 at t = 0, 1.1 at t = 0.5 and 1 again at t = 1, so the swell starts and ends
// without a jump.
double animatedGlyphPopScale(double t) { return 1 + 0.1 * std::sin(M_PI * t); }

namespace {

constexpr tk::Duration kDuration = tk::ms(350);

class AnimatedGlyphState : public tk::TickerProviderState<AnimatedGlyph> {
 public:
  void initState() override {
    controller_ = std::make_unique<tk::AnimationController>(this, kDuration);
    // Set without animating, so a glyph first built switched on is full at once.
    controller_->setValue(view().on ? 1 : 0);
    fill_ = std::make_unique<tk::CurvedAnimation>(controller_.get(), tk::curves::easeInOutCubic);
    pop_ = std::make_unique<tk::AnimationController>(this, kDuration);
    animation_ = std::make_unique<tk::MergedListenable>(std::vector<tk::Listenable*>{fill_.get(), pop_.get()});
  }
  void didUpdateView(const tk::View& oldView) override {
    const bool was = static_cast<const AnimatedGlyph&>(oldView).on;
    if (view().on == was) return;
    if (view().on) {
      auto f = controller_->forward();
      (void)f;
      // A pop in progress runs on; a new one starts only after it has ended.
      if (!pop_->isAnimatingNow()) {
        // The start is given because a finished pop rests at its end value.
        auto p = pop_->forward(0.0);
        (void)p;
      }
    } else {
      // The pop is left alone here: one still running plays out while the fill drains.
      auto r = controller_->reverse();
      (void)r;
    }
  }
  void dispose() override {
    fill_.reset();
    controller_->dispose();
    pop_->dispose();
    tk::TickerProviderState<AnimatedGlyph>::dispose();
  }
  tk::ViewPtr build(tk::BuildContext&) override {
    return tk::mk<tk::ListenableBuilder>(animation_.get(), [this](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
      auto icon = tk::mk<GlyphIcon>(view().glyph);
      icon->fill = fill_->value();
      // At rest the pop stands at 0 or 1, where its scale is 1, so leaving out the transform
      // changes nothing on screen.
      if (!pop_->isAnimatingNow()) return icon;
      return tk::Transform::scale(animatedGlyphPopScale(pop_->value()), icon);
    });
  }

 private:
  std::unique_ptr<tk::AnimationController> controller_, pop_;
  std::unique_ptr<tk::CurvedAnimation> fill_;
  std::unique_ptr<tk::MergedListenable> animation_;
};

}  // namespace

std::unique_ptr<tk::StateBase> AnimatedGlyph::createState() const { return std::make_unique<AnimatedGlyphState>(); }

}  // namespace tessel
