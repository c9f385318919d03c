#pragma once
// The running sparkles of one press surface: glows that grow from a tap to the centre and fade.
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/ticker.h"

#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace tk {
class Canvas;
}

namespace tessel {

// The shader asset the sparkles are drawn with.
inline constexpr const char* kInkSparkleAsset = "packages/tessel_ui/shaders/ink_sparkle.frag";

// Registers the sparkle program under kInkSparkleAsset; later calls do nothing.
void defineInkSparkleProgram();

// Owned by one press surface's state; notifies on every tick so that its surface repaints.
class PressSparkles : public tk::ChangeNotifier {
 public:
  PressSparkles();
  ~PressSparkles() override;
  // Starts a sparkle at `position` (none: centred) lasting durationOf(617 ms) on `vsync`.
  void start(std::optional<tk::Offset> position, const std::function<tk::Duration(tk::Duration)>& durationOf,
             tk::TickerProvider* vsync);
  // Paints the running sparkles into `rect` (already at the paint offset) in `color`.
  void paint(tk::Canvas& canvas, const tk::Rect& rect, tk::Offset offset, tk::Color color) const;
  bool isEmpty() const { return sparkles_.empty(); }
  int count() const { return int(sparkles_.size()); }
  // Ends every sparkle at once.
  void clear();
  void dispose() override;

  // The 28 shader inputs of one sparkle at animation value `v` for a surface of `size`.
  static std::vector<float> uniformsOf(double v, double seed, std::optional<tk::Offset> position, tk::Offset offset,
                                       tk::Size size, tk::Color color);
  // The staged curves over the sparkle's life.
  static double radiusScaleAt(double v);
  static double alphaAt(double v);
  static double sparkleAlphaAt(double v);

 private:
  struct Sparkle {
    std::optional<tk::Offset> position;
    double seed = 0;
    std::unique_ptr<tk::AnimationController> controller;
  };
  void remove(Sparkle* s);
  std::mt19937_64 random_;
  std::vector<std::unique_ptr<Sparkle>> sparkles_;
  std::vector<std::unique_ptr<tk::AnimationController>> graveyard_;
};

}  // namespace tessel
