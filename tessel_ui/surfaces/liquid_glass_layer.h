#pragma once
// The compositing layer of one glass pane: the pane sets its shape and look each paint; the glass
// host's capture pass hands it a slice of the captured backdrop, from which it records its picture
// once per pass (the glass program, or the frost when there is none). A pane no host captured in
// the current pass shows the standalone frost. The layer owns its pictures.
#include "platform/toolkit/painting/fragment_program.h"
#include "platform/toolkit/rendering/layer.h"
#include "tessel_ui/surfaces/liquid_glass_program.h"
#include "tessel_ui/surfaces/liquid_glass_style.h"

#include <QImage>
#include <QPainterPath>
#include <array>
#include <tuple>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tessel {

namespace glass {
// Where and how finely one capture of a pane is taken (the main one or its haze companion).
struct Placement {
  tk::Rect reach;        // panes overlapping it lie below this one
  tk::Rect captureRect;  // host coordinates, on whole texels
  int factor = 1;        // downsampling
  double texels = 1;     // texels per host unit
  double texelSigma = 0, sigma = 0;
  QSize slotSize;
};
// The frost of a pane of `rect`: its tint (0.2 more opaque when not over a capture), edge light,
// shade line and rim shine, with the style's own values.
void drawFrost(tk::Canvas& c, const tk::Rect& rect, const tk::BorderRadius& radius, const LiquidGlassStyle& style,
               const std::optional<LiquidGlassRim>& rim, bool overCapture, bool tinted = true);
// The pane's outline: the rounded superellipse of `radius` in `rect`.
QPainterPath paneShape(const tk::Rect& rect, const tk::BorderRadius& radius);
}  // namespace glass

class LiquidGlassLayer : public tk::Layer {
 public:
  LiquidGlassLayer();
  tk::LayerKind kind() const override { return tk::LayerKind::custom; }
  void addToScene(tk::SceneBuilder& b) override;
  QString describe() const override;

  // Set by the pane before each paint.
  tk::FragmentProgramPtr program;
  tk::Rect rect;  // in the parent layer's coordinates
  tk::BorderRadius borderRadius;
  LiquidGlassStyle style;
  glass::Glow glow;
  std::optional<LiquidGlassRim> rim;
  std::optional<QPainterPath> path;  // an outline (a goo shape), already at `rect`; none: rounded
  // Inputs 29..284 of an outline for the style the capture uses; none: those of the rounded pane.
  std::function<std::vector<float>(const LiquidGlassStyle&)> look;
  const void* group = nullptr;       // panes of one group never see each other
  bool steadyFrost = false;     // keeps the blur's size on screen while the pane is scaled
  std::optional<tk::Rect> hold;      // the rectangle the pane is about to occupy (parent coordinates)
  std::optional<double> holdFrost;   // the most blur while holding, with the program
  // The captures a holding pane keeps while they still serve (set by the capture pass).
  std::optional<glass::Placement> mainSampling, hazeSampling;

  // Called by the capture pass once per pass: `sampling` holds inputs 6..28 (one device pixel in
  // pane units among them); `replace` draws with source blending (over an offscreen ancestor). A
  // null atlas leaves the pane empty for the pass.
  // `pixelsPerUnit` is how finely the program runs (at most the device's pixels; 0: those);
  // `shaded`, when given, is the program's image from shadingFor(...).run() for the same call, or
  // without a program the slice from frostingFor(...).run().
  void captureFrom(int64_t serial, const std::shared_ptr<const QImage>& atlas, const std::vector<float>& sampling, bool replace,
                   const LiquidGlassStyle& effective, double pixelsPerUnit = 0, const QImage* shaded = nullptr);
  // The program's work a captureFrom with these arguments would do, so that the pass can run the
  // panes' programs at once; nothing when the picture is kept or there is no program. Owns copies
  // of the inputs; the atlas must outlive it.
  struct Shading {
    tk::FragmentProgramPtr program;
    tk::FragmentInputs inputs;
    QSize pixels;
    double pixelsPerUnit = 1;
    tk::Offset origin;
    QImage run() const;  // pure: safe on any thread
  };
  std::optional<Shading> shadingFor(const std::shared_ptr<const QImage>& atlas, const std::vector<float>& sampling, bool replace,
                                    const LiquidGlassStyle& effective, double pixelsPerUnit) const;
  // The frost's slice a captureFrom with these arguments would draw: the captured slot through the
  // colour matrix, under the veil and the tint, so that the pass can treat the panes' slices at
  // once. Nothing when the picture is kept, with a program, or with a haze to lay over.
  struct Frosting {
    std::shared_ptr<const QImage> atlas;
    QRect from;  // the slot's texels the pane draws
    std::array<float, 20> matrix{};
    tk::Color veil, tint;
    QImage run() const;  // pure: safe on any thread
    QImage slice() const;                          // the slot's copy, untreated
    void treat(QImage& slice, int y0, int y1) const;  // treats its lines [y0, y1): bands may run at once
  };
  std::optional<Frosting> frostingFor(const std::shared_ptr<const QImage>& atlas, const std::vector<float>& sampling, bool replace,
                                      const LiquidGlassStyle& effective) const;
  // The 285 inputs of the held picture (empty without one).
  const std::vector<float>& inputs() const { return keyInputs_; }
  // Forgets the captured picture, so the pane shows the frost until captured again.
  void dropCaptured();
  int64_t serial() const { return serial_; }
  // The picture held for the current pass, or null.
  const tk::PicturePtr& picture() const { return picture_; }
  // How many pictures the captures recorded (tests: a reused capture records none).
  int recordings() const { return recordings_; }

 private:
  QPainterPath shape() const;
  std::vector<float> inputsFor(const QImage& atlas, const std::vector<float>& sampling, const LiquidGlassStyle& effective) const;
  void drawFrost(tk::Canvas& c, bool overCapture, bool tinted = true) const;
  bool keeps(const std::shared_ptr<const QImage>& atlas, const std::vector<float>& in, bool replace, double resolution) const;
  tk::Rect frostSource(const std::vector<float>& sampling) const;
  void setPicture(tk::PicturePtr p);
  int64_t serial_ = -1;
  tk::PicturePtr picture_;
  std::shared_ptr<const QImage> keyAtlas_;
  std::vector<float> keyInputs_;
  std::optional<QPainterPath> keyPath_;
  tk::FragmentProgramPtr keyProgram_;
  bool keyReplace_ = false;
  double keyResolution_ = 0;
  tk::PicturePtr frost_;
  std::optional<std::tuple<tk::Rect, tk::BorderRadius, std::optional<QPainterPath>, LiquidGlassStyle, std::optional<LiquidGlassRim>>> frostKey_;
  // Draws through a picture layer of its own, so the scene tracks the pane's damage.
  tk::PictureLayer shown_{tk::Rect()};
  int recordings_ = 0;
};

}  // namespace tessel
