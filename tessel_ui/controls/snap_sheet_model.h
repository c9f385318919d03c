#pragma once
// The geometry and motion of a bottom snap sheet: its stops, the height and what moves it (rest,
// spring, finger), the rubber band above the tallest stop, the hand-over of a downward drag to the
// route's presentation, the fling target, the negotiation with content that fits, and the corner
// radii every sheet shares. The model's vertical axis points up: a positive delta grows the sheet.
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/scheduler/simulation.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tk {
class Animation;
class RenderObject;
class Ticker;
class TickerProvider;
}  // namespace tk

namespace tessel {

// The radii of a sheet floating by `floating` (0 docked .. 1 a floating card) on a display whose
// corners are `displayCorner` round (0 square): top corners the display's up to 38, else 28;
// bottom corners from the display's (capped at 38) to 38, or 28 on a square display.
// bottomSheetRadiusOf (sheet_shapes.h) is this at 0 for the context's display.
tk::BorderRadius floatingSheetRadius(double displayCorner, double floating);

// The damped spring every sheet moves on: ω² = 1000 / 3, critically damped at a ratio of 1 or more.
class SheetSpring : public tk::Simulation {
 public:
  static double omega();
  SheetSpring(double end, double ratio, double start, double velocity, tk::Tolerance tolerance);
  double x(double t) const override;
  double dx(double t) const override;
  bool isDone(double t) const override;
  double displacement(double t) const;

 private:
  double end_, ratio_, start_, velocity_;
  mutable std::optional<double> damped_;
  double damped() const;
};

// The launch of a spring over the signed `distance` left with `velocity`: (ratio, velocity).
// A fling away from the target starts at rest; a bouncy launch lowers the ratio to 0.8 and caps
// the velocity at 0.75 ω |distance|, a plain one keeps ratio 1 and caps at ω |distance|.
std::pair<double, double> sheetLaunch(bool bouncy, double distance, double velocity);

// What the model needs of the route that shows it: its presentation animation and three moves.
class SheetPresentation {
 public:
  virtual ~SheetPresentation() = default;
  virtual tk::Animation* presentation() const = 0;
  // Sets the presentation directly (a finger pulls the sheet below its smallest stop).
  virtual void dragPresentation(double value) = 0;
  // Springs the presentation back to 1 with `velocity` (presentation units per second).
  virtual void restorePresentation(double velocity) = 0;
  // Restores first, then asks to close with `velocity`.
  virtual void closeSheet(double velocity) = 0;
};

// The sheet's model; the sheet's element state owns it and disposes it before the route goes.
class SheetModel : public tk::ChangeNotifier {
 public:
  static constexpr double kEpsilon = 1e-10;
  enum class Kind { resting, settling, holding };
  // `vsync` (may be null) makes the spring's ticker.
  SheetModel(SheetPresentation& route, std::vector<double> detents, bool fitsContent, tk::TickerProvider* vsync);
  ~SheetModel() override;

  const std::vector<double>& detents() const { return detents_; }
  bool fitsContent() const { return fitsContent_; }
  // One height per detent, recomputed on every read.
  std::vector<double> stops() const;
  double minHeight() const { return stops().front(); }
  double height() const;
  double reach() const;
  double floating() const;
  double scale() const;
  bool isOpen() const;
  Kind kind() const { return activity_.kind; }
  // The stop a resting or settling sheet is at or aims at; -1 while held.
  int targetStop() const { return activity_.kind == Kind::holding ? -1 : activity_.stop; }
  bool heldByUser() const { return activity_.kind == Kind::holding && activity_.byUser; }
  double viewportWidth() const { return viewportWidth_; }
  double keyboard() const { return keyboard_; }
  double dampingRatio() const { return activity_.ratio; }
  double settleVelocity() const { return activity_.velocity; }

  // Input from the sheet and its content.
  double fingerDown();
  double dragBy(double delta, bool stretches = false);
  void dragEnd(double velocity);
  void settleTowards(double direction);
  void stop();
  double toContent(double delta) const;

  // The layout protocol, in the order the viewport calls it.
  double beginLayout(double viewportHeight, double viewportWidth, double keyboard);
  double slackFor(double height) const;
  double layoutHeight() const { return layoutHeight_; }
  std::optional<double> pendingMeasure() const { return measureAt_; }
  std::optional<double> takeMeasure() { return std::exchange(measureAt_, std::nullopt); }
  void measured(double contentHeight, double trialHeight);
  void setContentHeight(double h) { contentHeight_ = h; }
  bool releaseLimit();
  bool fitContent();
  void endLayout(double displayCorner);
  double contentLimit() const { return contentLimit_; }
  // The content box registered for the protocol (null when none is attached).
  tk::RenderObject* content() const { return content_; }
  void setContent(tk::RenderObject* c) { content_ = c; }

  // Published values.
  tk::ValueNotifier<bool> settling{false};
  // False once the model is disposed: holders that outlive it (a list's scroll position) check it.
  std::shared_ptr<const bool> aliveFlag() const { return alive_; }
  tk::ValueNotifier<bool> opened{false};
  tk::ValueNotifier<double> lift{0.0};
  tk::ValueNotifier<tk::BorderRadius> corners{tk::BorderRadius{}};

  void dispose() override;

 private:
  struct Activity {
    Kind kind = Kind::resting;
    int stop = 0;
    double offset = 0, velocity = 0, ratio = 1;
    double height = 0, overdrag = 0;
    bool byUser = false;
  };
  double presentationValue() const;
  bool closing() const;
  double top() const;
  double stretchExtent(double x) const;
  double rubberBand(double overdrag) const;
  double overdragFor(double stretch) const;
  double tallestRoom() const;
  double touchScale() const { return touchScale_ ? *touchScale_ : scale(); }
  double dragBy_(bool stretches, double x);
  void dragEnd_(double v);
  void closeAt(double v, double travel);
  void settleTo(int index, double velocity);
  void rest(int index);
  void hold(bool byUser);
  void keepSettlingFrom(double oldHeight);
  bool refit(double limit);
  void measureBeforeMoving();
  void tick();
  void stopTicker();
  void changed();
  void syncOpen();
  void syncCorners(double displayCorner);
  void syncLift();

  SheetPresentation& route_;
  std::vector<double> detents_;
  bool fitsContent_;
  std::unique_ptr<tk::Ticker> ticker_;
  std::optional<tk::Duration> lastTick_;
  bool disposed_ = false, openSyncScheduled_ = false, cornersSyncScheduled_ = false, draggedToDismiss_ = false;
  double viewportHeight_ = 0, viewportWidth_ = 0, keyboard_ = 0;
  double contentLimit_;
  double filledAt_ = 0;
  std::optional<double> measureAt_;
  double requestedLayout_ = 0, layoutHeight_ = 0, contentHeight_ = 0;
  tk::RenderObject* content_ = nullptr;
  Activity activity_;
  std::optional<double> touchScale_;
  int presentationToken_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tessel
