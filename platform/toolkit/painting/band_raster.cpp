#include "platform/toolkit/painting/band_raster.h"
#include "platform/toolkit/painting/painter_canvas.h"
#include "platform/toolkit/painting/picture.h"
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <latch>
#include <utility>

namespace tk {

int BandRaster::maxBands = 0;

namespace {

// Bands under this many rows cost more in replayed ops than they save.
constexpr int kMinBandRows = 48;
constexpr int kDefaultMaxBands = 8;
// Nor do bands of fewer pixels: a small repaint (a card's changed text) would wake a thread a
// band and have them wait on each other's allocations and text, for a raster of a millisecond.
constexpr double kMinBandPixels = 64 * 1024;

// Replays a scene for its backdrops only: the transforms and clips (as device bounds) that reach
// them, and pictures that read what lies below. It draws nothing.
class BackdropFinder final : public Canvas {
 public:
  BackdropFinder(double dpr, const QRect& clip) { states_.push_back({QTransform::fromScale(dpr, dpr), QRectF(clip)}); }
  std::vector<QRect> reads;
  void save() override { states_.push_back(states_.back()); }
  void saveLayer(std::optional<Rect>, const Paint&) override { save(); }
  void restore() override {
    if (states_.size() > 1) states_.pop_back();
  }
  int saveCount() const override { return int(states_.size()); }
  void translate(double dx, double dy) override { top().tf.translate(dx, dy); }
  void scale(double sx, double sy) override { top().tf.scale(sx, sy); }
  void rotate(double radians) override { top().tf.rotate(radians * 180 / M_PI); }
  void transform(const QTransform& t) override { top().tf = t * top().tf; }
  void clipRect(const Rect& r, bool) override { top().clip &= top().tf.mapRect(r.qt()); }
  void clipPath(const QPainterPath& p, bool) override { top().clip &= top().tf.mapRect(p.boundingRect()); }
  void drawPath(const QPainterPath&, const Paint&) override {}
  void drawRect(const Rect&, const Paint&) override {}
  void drawLine(Offset, Offset, const Paint&) override {}
  void drawColor(Color, BlendMode) override {}
  void drawImageRect(const QImage&, const Rect&, const Rect&, const Paint&) override {}
  void drawParagraph(std::shared_ptr<const Paragraph>, Offset) override {}
  void drawShadow(const QPainterPath&, Color, double) override {}
  void drawDeviceRaster(const Rect&, const DeviceRaster&, const std::function<void(Canvas&)>&) override {}
  void drawPicture(const PicturePtr& pic) override {
    // Only a picture that reads below can hold a backdrop.
    if (!pic || !pic->readsBelow() || top().clip.isEmpty()) return;
    if (!top().tf.mapRect(pic->drawnBounds().qt()).intersects(top().clip)) return;
    pic->playback(*this);
  }
  void drawBackdrop(const Paint& filter) override {
    note(filter.imageBlurSigma > 0 ? std::ceil(3 * filter.imageBlurSigma * scaleNow()) : 0);
  }
  void drawBackdropShaded(const BackdropShade&, double pad) override { note(std::ceil(std::max(0.0, pad) * scaleNow())); }

 private:
  struct State {
    QTransform tf;
    QRectF clip;
  };
  std::vector<State> states_;
  State& top() { return states_.back(); }
  double scaleNow() { return std::sqrt(std::abs(top().tf.determinant())); }
  void note(double pad) {
    if (top().clip.isEmpty()) return;
    const int g = int(pad) + 2;
    reads.push_back(top().clip.toAlignedRect().adjusted(-g, -g, g, g));
  }
};

void paint(QImage& target, const QRegion& clip, const Picture& scene, double dpr, Color background) {
  QPainter p(&target);
  p.setClipRegion(clip);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  for (const QRect& r : clip) p.fillRect(r, background.qt());
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  PainterCanvas c(p, dpr);
  scene.playback(c);
  c.finish();
}

// Runs every job on a pool thread reserved for it and waits. Qt's raster engine hands each fill of
// more than 96 rows to the global pool in pieces unless it already runs on a thread of it; a frame
// makes hundreds of such fills, and on a busy machine waking the pool for each costs more than the
// fills. Reserved threads never queue behind background work that fills the pool.
// The hand-over and the wait are latches of our own, so that what the jobs share is ordered by
// the standard library's atomics (which the thread sanitizer sees), not by Qt's pool alone.
void runOnPoolThreads(std::vector<std::function<void()>>& jobs) {
  QThreadPool* pool = QThreadPool::globalInstance();
  std::latch go(1), done(std::ptrdiff_t(jobs.size()));
  std::vector<std::exception_ptr> failures(jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) {
    pool->reserveThread();
    pool->startOnReservedThread([&, i] {
      go.wait();
      try {
        jobs[i]();
      } catch (...) {
        failures[i] = std::current_exception();
      }
      done.count_down();
    });
  }
  go.count_down();
  done.wait();
  for (const std::exception_ptr& f : failures)
    if (f) std::rethrow_exception(f);
}

}  // namespace

std::vector<QRect> BandRaster::backdropReads(const Picture& scene, double dpr, const QRect& clip) {
  if (!scene.readsBelow()) return {};
  BackdropFinder f(dpr, clip);
  scene.playback(f);
  return std::move(f.reads);
}

std::vector<int> BandRaster::cuts(const QRegion& damage, int bands, const std::vector<QRect>& whole) {
  std::vector<int> out;
  if (bands < 2 || damage.isEmpty()) return out;
  // Damaged pixels per run of rows (a region's rectangles come in bands of equal rows).
  std::vector<std::pair<int, double>> rows;  // first row, pixels per row, until the next entry
  std::vector<int> ends;
  for (const QRect& r : damage) {
    if (!rows.empty() && rows.back().first == r.top()) rows.back().second += r.width();
    else rows.push_back({r.top(), double(r.width())}), ends.push_back(r.bottom() + 1);
  }
  double total = 0;
  for (size_t i = 0; i < rows.size(); ++i) total += rows[i].second * (ends[i] - rows[i].first);
  // Rows a cut may not fall inside: merged, half-open (top, end).
  std::vector<std::pair<int, int>> keep;
  for (const QRect& w : whole)
    if (w.height() > 1) keep.push_back({w.top(), w.bottom() + 1});
  std::sort(keep.begin(), keep.end());
  std::vector<std::pair<int, int>> merged;
  for (const auto& k : keep) {
    if (!merged.empty() && k.first < merged.back().second) merged.back().second = std::max(merged.back().second, k.second);
    else merged.push_back(k);
  }
  const QRect box = damage.boundingRect();
  double sum = 0;
  size_t i = 0;
  for (int k = 1; k < bands; ++k) {
    const double target = total * k / bands;
    while (i < rows.size() && sum + rows[i].second * (ends[i] - rows[i].first) < target)
      sum += rows[i].second * (ends[i] - rows[i].first), ++i;
    if (i >= rows.size()) break;
    int y = rows[i].first + int(std::ceil((target - sum) / rows[i].second));
    for (const auto& [top, end] : merged)
      if (top < y && y < end) y = (y - top <= end - y) ? top : end;
    if (y <= box.top() || y > box.bottom() || (!out.empty() && y <= out.back())) continue;
    out.push_back(y);
  }
  return out;
}

int BandRaster::raster(QImage& frame, const QRegion& damage, const Picture& scene, double dpr, Color background) {
  if (damage.isEmpty()) return 0;
  const QRect box = damage.boundingRect();
  QThreadPool* pool = QThreadPool::globalInstance();
  int bands = maxBands;
  if (bands <= 0) {
    double area = 0;
    for (const QRect& r : damage) area += double(r.width()) * r.height();
    bands = std::min({kDefaultMaxBands, std::max(1, pool->maxThreadCount()), int(area / kMinBandPixels)});
  }
  bands = std::min(bands, box.height() / kMinBandRows);
  const std::vector<int> at = bands > 1 ? cuts(damage, bands, backdropReads(scene, dpr, box)) : std::vector<int>{};
  if (at.empty()) {
    // A damage under 96 rows high makes no fill that Qt splits: drawn here, without the hop.
    if (box.height() < 96 || pool->contains(QThread::currentThread())) {
      paint(frame, damage, scene, dpr, background);
    } else {
      std::vector<std::function<void()>> one{[&] { paint(frame, damage, scene, dpr, background); }};
      runOnPoolThreads(one);
    }
    return 1;
  }
  // Each band paints through an image of its own over the frame's pixels (one painter per image),
  // clipped to its rows: no two threads write a pixel, and reads stay in the band's rows.
  uchar* bits = frame.bits();
  const int w = frame.width(), h = frame.height();
  const qsizetype stride = frame.bytesPerLine();
  const QImage::Format format = frame.format();
  std::vector<std::function<void()>> jobs;
  int top = box.top();
  for (size_t k = 0; k <= at.size(); ++k) {
    const int end = k < at.size() ? at[k] : box.bottom() + 1;
    const QRegion part = damage & QRect(box.left(), top, box.width(), end - top);
    top = end;
    if (part.isEmpty()) continue;
    jobs.push_back([=, &scene] {
      QImage band(bits, w, h, stride, format);
      paint(band, part, scene, dpr, background);
    });
  }
  runOnPoolThreads(jobs);
  return int(jobs.size());
}

}  // namespace tk
