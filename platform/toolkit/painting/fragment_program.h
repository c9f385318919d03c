#pragma once
// Fragment programs run by the CPU: C++ code evaluated per pixel of a filled rectangle, with
// float inputs by index and bilinear image samplers, registered under an asset key.
#include "platform/toolkit/foundation/geometry.h"

#include <QImage>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tk {

class Canvas;

// Bilinear, clamp-to-edge reads of a premultiplied image (RGBA8888 or ARGB32) in its own pixel
// coordinates.
class ImageSampler {
 public:
  ImageSampler() = default;
  explicit ImageSampler(const QImage* image);  // kept by the caller while the sampler is used
  bool valid() const { return bits_ != nullptr; }
  int width() const { return w_; }
  int height() const { return h_; }
  // Premultiplied RGBA in 0..1 at (x, y); pixel centres sit at half-integers.
  void sample(float x, float y, float out[4]) const {
    if (!bits_) {
      out[0] = out[1] = out[2] = out[3] = 0;
      return;
    }
    const float fx = std::clamp(x - 0.5f, 0.f, float(w_ - 1)), fy = std::clamp(y - 0.5f, 0.f, float(h_ - 1));
    const int x0 = int(fx), y0 = int(fy);
    const int x1 = std::min(x0 + 1, w_ - 1), y1 = std::min(y0 + 1, h_ - 1);
    const float tx = fx - float(x0), ty = fy - float(y0);
    const uint8_t* p00 = reinterpret_cast<const uint8_t*>(bits_ + y0 * stride_ + x0);
    const uint8_t* p10 = reinterpret_cast<const uint8_t*>(bits_ + y0 * stride_ + x1);
    const uint8_t* p01 = reinterpret_cast<const uint8_t*>(bits_ + y1 * stride_ + x0);
    const uint8_t* p11 = reinterpret_cast<const uint8_t*>(bits_ + y1 * stride_ + x1);
    for (int k = 0; k < 4; ++k) {
      const float top = float(p00[k]) + float(p10[k] - p00[k]) * tx, bottom = float(p01[k]) + float(p11[k] - p01[k]) * tx;
      out[k] = (top + (bottom - top) * ty) * (1.f / 255.f);
    }
    if (bgra_) std::swap(out[0], out[2]);
  }
  // `n` samples along a row: at (clamp(tx0 + i * dtx, lo, hi), ty), into the planes r, g, b, a.
  void sampleRow(float tx0, float dtx, float lo, float hi, float ty, int n, float* r, float* g, float* b, float* a) const;
  // `n` samples at (tx[i], ty), in any order along the row, into the planes r, g, b, a.
  void sampleRow(const float* tx, float ty, int n, float* r, float* g, float* b, float* a) const;

 private:
  const uint32_t* bits_ = nullptr;
  int w_ = 0, h_ = 0, stride_ = 0;
  bool bgra_ = false;  // ARGB32 lies in memory as blue, green, red, alpha
};

// What one draw of a program reads: its floats by index and its samplers.
struct FragmentInputs {
  std::vector<float> floats;
  std::vector<ImageSampler> samplers;
  float f(size_t i) const { return i < floats.size() ? floats[i] : 0.f; }
};

// A per-pixel program. `shadeRow` writes `n` premultiplied RGBA pixels (4 floats each) for the
// pixel centres (x0 + i * dx, y), in the coordinates of the drawn rectangle's top-left origin.
// It runs on worker threads at once for different rows: it must not touch shared state.
class FragmentProgram {
 public:
  virtual ~FragmentProgram() = default;
  virtual int floatCount() const = 0;
  virtual int samplerCount() const { return 0; }
  virtual void shadeRow(const FragmentInputs& in, float y, float x0, float dx, int n, float* rgba) const = 0;
};
using FragmentProgramPtr = std::shared_ptr<const FragmentProgram>;

// The process's program registry, by asset key ("packages/tessel_ui/shaders/liquid_glass.frag").
namespace FragmentPrograms {
// Registers (or replaces) the maker of a program; the maker runs on the first load.
void define(const QString& asset, std::function<FragmentProgramPtr()> make);
// The program, made once; throws ks::ArgumentError for a key without a program and rethrows
// what its maker threw (again on every later load).
FragmentProgramPtr load(const QString& asset);
// Whether the renderer runs programs (this one always does).
bool supported();
// Forgets every program made (tests).
void resetForTesting();
}  // namespace FragmentPrograms

// Rasterises `program` over `rect` (logical pixels, drawn at `devicePixelRatio`) in row bands on
// the thread pool, then draws the image into `canvas`.
void drawFragmentProgram(Canvas& canvas, const Rect& rect, const FragmentProgram& program, const FragmentInputs& in,
                         double devicePixelRatio = 1.0);
// The same into a premultiplied image of `pixels` (what drawFragmentProgram draws); the program
// sees pixel centres shifted by `origin` (units), so it may work in the coordinates of a larger area.
QImage shadeImage(const FragmentProgram& program, const FragmentInputs& in, QSize pixels, double pixelsPerUnit, Offset origin = {});
// One image for shadeImages to make: shadeImage's arguments (kept by the caller meanwhile).
struct ShadeJob {
  const FragmentProgram* program = nullptr;
  const FragmentInputs* inputs = nullptr;
  QSize pixels;
  double pixelsPerUnit = 1;
  Offset origin;
};
// shadeImage for every job, their tiles spread over the thread pool together.
std::vector<QImage> shadeImages(const std::vector<ShadeJob>& jobs);

}  // namespace tk
