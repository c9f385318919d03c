/*
 * Draws the three pickers and turns gestures on them into colours. A pick is written to the
 * owner's notifier; its listener calls syncHsv, whose setState rebuilds the view from the
 * notifier's new value, so outside changes and own picks take the same path back. Beside that
 * value the state keeps what a colour cannot hold: the slider position in hsv_ and the picked
 * point in last_. Both are trusted just as long as they still match the current colour, and both
 * must be stored before the notifier is written.
 */
#include "verdane/widgets/palette_view.h"

#include "platform/toolkit/gestures/drag.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/widgets/animated_size.h"
#include "platform/toolkit/widgets/aspect_ratio.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/mouse_region.h"
#include "platform/toolkit/widgets/raw_gesture_detector.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/shape_decorated_box.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/segmented_control.h"
#include "tessel_ui/controls/slider.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/l10n.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/palette.h"

#include <QColor>

#include <cmath>

namespace ks::widgets {

namespace {

// The order matters: build casts between these values and the segment keys 0, 1 and 2.
enum class Mode { grid, spectrum, sliders };

// Hue in degrees, saturation and value from 0 to 1.
struct Hsv {
  double h = 0, s = 0, v = 0;
  // The hue slider runs up to 360, which is held just below a full turn here, so its right end is
  // red like its left.
  tk::Color color() const { return tk::Color::fromQt(QColor::fromHsvF(float(std::clamp(h, 0.0, 359.999) / 360), float(s), float(v))); }
  static Hsv of(const tk::Color& c) {
    QColor q = c.qt().toHsv();
    double hue = q.hsvHueF();
    // Qt reports a negative hue for greys, black and white, which have none; they start at 0.
    return {hue < 0 ? 0 : hue * 360, q.hsvSaturationF(), q.valueF()};
  }
};

// Compares the 8-bit channels, so the rounding of a trip through HSV or HSL does not make two
// colours differ.
bool sameColor(const tk::Color& a, const tk::Color& b) { return a.qt().rgba() == b.qt().rgba(); }

// The shared thumb: a soft shadow, a white disc and the colour inside.
void paintThumb(tk::Canvas& c, tk::Offset centre, const tk::Color& color, double radius) {
  tk::Paint shadow = tk::Paint::fill(tk::Color(0.28, 0, 0, 0));
  shadow.maskBlurSigma = 2.5;
  c.drawCircle({centre.dx, centre.dy + 1}, radius, shadow);
  c.drawCircle(centre, radius, tk::Paint::fill(tk::colors::white));
  // The inset of 3 leaves a white ring: at radius 14 the colour fills a disc of radius 11.
  c.drawCircle(centre, radius - 3, tk::Paint::fill(color));
}

// Reports every press and drag position, clamped into the area, with the area's size. The pan
// wins on press, so an enclosing scroll view or sheet drag never takes a pick from it.
tk::ViewPtr pickArea(std::function<void(tk::Offset, tk::Size)> onPick, tk::ViewPtr child) {
  // The area's size is read from the largest size the constraints allow, so they must be bounded;
  // both callers put the area inside an AspectRatio.
  return tk::mk<tk::LayoutBuilder>(tk::LayoutBuilder::BuilderFn([onPick, child](tk::BuildContext&, const tk::BoxConstraints& bc) {
    const tk::Size size{bc.maxWidth, bc.maxHeight};
    auto report = [onPick, size](tk::Offset at) {
      // A drag goes on reporting after it leaves the area: in a width of 240, x = 260 is reported
      // as 240 and x = -5 as 0.
      onPick({std::clamp(at.dx, 0.0, size.width), std::clamp(at.dy, 0.0, size.height)}, size);
    };
    std::map<std::type_index, tk::GestureRecognizerFactory> gestures;
    gestures[typeid(tk::ImmediatePanGestureRecognizer)] = tk::GestureRecognizerFactory::of<tk::ImmediatePanGestureRecognizer>(
        [] { return std::make_unique<tk::ImmediatePanGestureRecognizer>(); },
        [report](tk::ImmediatePanGestureRecognizer& r) {
          r.onDown = [report](const tk::DragStartDetails& d) { report(d.localPosition); };
          r.onUpdate = [report](const tk::DragUpdateDetails& d) { report(d.localPosition); };
        });
    auto detector = tk::mk<tk::RawGestureDetector>(gestures, child);
    detector->behavior = tk::HitTestBehavior::opaque;
    auto cursor = tk::mk<tk::MouseRegion>(detector);
    cursor->cursor = tk::MouseCursor::click;
    return tk::ViewPtr(cursor);
  }));
}

// Paints the fixed grid and a frame on the cell that matches the current colour; a colour outside
// the grid gets no frame.
class GridPainter : public tk::CustomPainter {
 public:
  explicit GridPainter(tk::Color current) : current_(current) {}
  void paint(tk::Canvas& c, tk::Size size) override {
    const auto& rows = palette::gridRows();
    c.save();
    // The clip rounds the outer corners of the square cells and cuts the extra half pixel of the
    // last row and column. It stays in force until restore.
    c.clipRSuperellipse(tk::RSuperellipse::fromRectRadius(tk::Rect::fromLTWH(0, 0, size.width, size.height), 8));
    const double w = size.width / palette::kColumns, h = size.height / palette::kRows;
    for (int r = 0; r < palette::kRows; ++r)
      for (int col = 0; col < palette::kColumns; ++col) {
        tk::Paint p = tk::Paint::fill(rows[size_t(r)][size_t(col)]);
        // Neighbours overlap by half a pixel and are drawn with hard edges, so no background
        // shines through between cells at fractional widths.
        p.antiAlias = false;
        c.drawRect(tk::Rect::fromLTWH(col * w, r * h, w + 0.5, h + 0.5), p);
      }
    // The marker of a corner cell keeps to the grid's rounded corner too.
    if (auto cell = palette::markedCell(current_)) {
      // The inset is half the stroke of 3, so the frame's outer edge meets the cell's edge: in a
      // cell 24 wide the path runs from 1.5 to 22.5 and the stroke covers 0 to 24.
      tk::Rect r = tk::Rect::fromLTWH(cell->second * w + 1.5, cell->first * h + 1.5, w - 3, h - 3);
      const bool dark = tessel::ThemeData::estimateBrightnessForColor(current_) == tessel::Brightness::dark;
      c.drawRSuperellipse(tk::RSuperellipse::fromRectRadius(r, 4), tk::Paint::stroke(dark ? tk::colors::white : tk::colors::black, 3));
    }
    c.restore();
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    // The grid itself is constant, so the marked colour is the one thing that can change the
    // picture.
    return !sameColor(static_cast<const GridPainter&>(old).current_, current_);
  }

 private:
  tk::Color current_;
};

// Paints the spectrum from two layered gradients; `marker` is a fraction of the size on both axes,
// so it holds at any layout width.
class SpectrumPainter : public tk::CustomPainter {
 public:
  SpectrumPainter(tk::Color color, tk::Offset marker) : color_(color), marker_(marker) {}
  void paint(tk::Canvas& c, tk::Size size) override {
    const auto shape = tk::RSuperellipse::fromRectRadius(tk::Rect::fromLTWH(0, 0, size.width, size.height), 8);
    tk::Paint across;
    across.shader = tk::Gradient::linear({0, 0}, {size.width, 0}, palette::spectrumHues());
    c.drawRSuperellipse(shape, across);
    tk::Paint down;
    // White fades out over the upper half and black fades in over the lower. At a quarter of the
    // height the white is half opaque over the pure hue, which is lightness 0.75, as
    // spectrumColorAt computes there. The two stops at 0.5 switch from clear white to clear black,
    // so neither fade is tinted by the other.
    down.shader = tk::Gradient::linear({0, 0}, {0, size.height},
                                       {tk::colors::white, tk::Color(0, 1, 1, 1), tk::colors::transparent, tk::colors::black},
                                       {0, 0.5, 0.5, 1});
    c.drawRSuperellipse(shape, down);
    paintThumb(c, {marker_.dx * size.width, marker_.dy * size.height}, color_, 14);
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto& o = static_cast<const SpectrumPainter&>(old);
    return !sameColor(o.color_, color_) || !(o.marker_ == marker_);
  }

 private:
  tk::Color color_;
  tk::Offset marker_;
};

// A pill track of the gradient with a thumb in `thumb`.
class GradientSliderShape : public tessel::SliderShape {
 public:
  GradientSliderShape(std::vector<tk::Color> colors, tk::Color outline, tk::Color thumb) : colors(std::move(colors)), outline(outline), thumb(thumb) {}
  void paint(tk::Canvas& c, tk::Size size, std::optional<int>, bool, tk::TextDirection dir, double activation, double t) const override {
    // The track is 20 high whatever the slider's height, centred in it and fully rounded by the
    // radius of 10.
    const auto pill = tk::RRect::fromRectRadius(tk::Rect::fromLTWH(0, size.height / 2 - 10, size.width, 20), 10);
    tk::Paint track;
    // The gradient spans the path of the thumb's centre, 14 in from both ends, so the track's
    // colour under the thumb belongs to its value. At a width of 328 the centre runs from 14 to
    // 314, with 164 in the middle.
    track.shader = tk::Gradient::linear({14, 0}, {size.width - 14, 0}, colors);
    c.drawRRect(pill, track);
    c.drawRRect(pill, tk::Paint::stroke(outline.withAlphaScaled(0.6), 1));
    const double f = dir == tk::TextDirection::rtl ? 1 - t : t;
    // The thumb grows from radius 14 to 16 as activation goes from 0 to 1.
    paintThumb(c, {14 + (size.width - 28) * f, size.height / 2}, thumb, 14 + 2 * activation);
  }
  // Compares by content, since sliders() makes a new shape at every build; a shape of another
  // class fails the cast and counts as different.
  bool equals(const tessel::SliderShape& o) const override {
    const auto* g = dynamic_cast<const GradientSliderShape*>(&o);
    return g && g->colors == colors && g->outline == outline && g->thumb == thumb;
  }
  std::vector<tk::Color> colors;
  tk::Color outline, thumb;
};

// `token_` belongs to the notifier of the present view, so a view with another notifier has to
// move the listener over.
class PaletteState : public tk::State<Palette> {
 public:
  void initState() override { listen(); }
  void didUpdateView(const tk::View& old) override {
    if (static_cast<const Palette&>(old).color == view().color) return;
    // The old listener goes first: listen() overwrites token_, the one handle that can remove it.
    // The previous notifier must therefore still exist at this point.
    static_cast<const Palette&>(old).color->removeListener(token_);
    listen();
    syncHsv();
  }
  void dispose() override {
    // The notifier is the caller's and has to outlive this state, which still reaches it here.
    if (view().color) view().color->removeListener(token_);
  }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& l = AppContextExtension::appLocalizations(ctx);
    auto segments = tk::mk<tessel::SegmentedControl<int>>(
        std::vector<std::pair<int, QString>>{{0, l.grid()}, {1, l.spectrum()}, {2, l.sliders()}}, int(mode_),
        [this](const int& m) { setState([&] { mode_ = Mode(m); last_.reset(); }); });
    segments->expanded = true;
    tk::ViewPtr picker;
    const tk::Color current = view().color->value();
    if (mode_ == Mode::grid) picker = grid(current);
    else if (mode_ == Mode::spectrum) picker = spectrum(current);
    else picker = sliders(ctx, l);
    // The three pickers differ in height, so a change of mode slides the lower edge while the top
    // stays in place.
    auto sized = tk::mk<tk::AnimatedSize>(picker, tk::ms(250));
    sized->curve = tk::curves::easeOutCubic;
    sized->alignment = tk::Alignment::topCenter();
    auto column = tk::mk<tk::Column>(tk::Views{segments, tk::mk<tk::SizedBox>(0, 16), sized});
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    return column;
  }

 private:
  void listen() {
    token_ = view().color->addListener([this] {
      if (mounted()) syncHsv();
    });
  }
  void syncHsv() {
    setState([this] {
      // A kept hsv_ that still yields the notifier's colour is left alone. With hue 200 and
      // brightness 0 the colour is black; deriving it again would give hue 0 and the hue thumb
      // would jump. The setState runs in either case, which is what redraws the grid and the
      // spectrum after a pick.
      if (!hsv_ || !sameColor(hsv_->color(), view().color->value())) hsv_ = Hsv::of(view().color->value());
    });
  }
  void pick(const tk::Color& c) { view().color->setValue(c); }
  void pickHsv(const Hsv& h) {
    // hsv_ is set before the notifier so that syncHsv, called by the listener, finds a match and
    // keeps it. The setState also moves the thumb when the colour stays equal, as with a new hue
    // at saturation 0.
    setState([&] { hsv_ = h; });
    view().color->setValue(h.color());
  }

  tk::ViewPtr grid(const tk::Color& current) {
    auto paint = tk::mk<tk::CustomPaint>(std::make_shared<GridPainter>(current));
    auto area = pickArea([this](tk::Offset at, tk::Size size) {
      auto [r, c] = palette::gridCellAt(at, size);
      pick(palette::gridRows()[size_t(r)][size_t(c)]);
    }, paint);
    tk::SemanticsConfiguration sem;
    sem.label = palette::hexDigitsOf(current);
    // The ratio is 12 to 10, which makes the cells square; without the cast the integer division
    // would give 1.
    return tk::mk<tk::AspectRatio>(double(palette::kColumns) / palette::kRows, tk::mk<tk::Semantics>(std::move(sem), area));
  }

  tk::ViewPtr spectrum(const tk::Color& current) {
    tk::Offset marker;
    // The picked point is preferred to one computed from the colour: along the top edge every pick
    // is white, which has no hue, and the marker would jump to the left edge. A colour set from
    // elsewhere no longer matches, so the point is then computed.
    if (last_ && sameColor(last_->first, current)) {
      marker = last_->second;
    } else {
      QColor q = current.qt().toHsl();
      // A colour without hue reports a negative one and is put at the left. Lightness 0.25 lies at
      // 0.75 of the height.
      marker = {std::max(0.0, double(q.hslHueF())), 1 - double(q.lightnessF())};
    }
    auto paint = tk::mk<tk::CustomPaint>(std::make_shared<SpectrumPainter>(current, marker));
    auto area = pickArea([this](tk::Offset at, tk::Size size) {
      tk::Color c = palette::spectrumColorAt(at, size);
      // Stored before pick(), whose notification leads to the rebuild that reads it.
      last_ = std::make_pair(c, tk::Offset{at.dx / size.width, at.dy / size.height});
      pick(c);
    }, paint);
    tk::SemanticsConfiguration sem;
    sem.label = palette::hexDigitsOf(current);
    return tk::mk<tk::AspectRatio>(1.2, tk::mk<tk::Semantics>(std::move(sem), area));
  }

  tk::ViewPtr sliders(tk::BuildContext& ctx, const AppLocalizations& l) {
    // hsv_ is empty until the first change of colour, as initState just listens.
    const Hsv h = hsv_.value_or(Hsv::of(view().color->value()));
    const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
    std::vector<tk::Color> hues;
    for (int i = 0; i <= 6; ++i) hues.push_back(Hsv{double(i * 60), 1, 1}.color());
    auto labelled = [&](const QString& label, const QString& value, double v, double max, std::vector<tk::Color> colors,
                        tk::Color thumb, std::function<void(double)> onChanged) -> tk::ViewPtr {
      tk::TextStyle ls = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline, true);
      ls.color = scheme.onSurfaceVariant;
      tk::TextStyle vs = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline);
      vs.color = scheme.onSurfaceVariant;
      // Digits of equal width keep the number from shifting while the thumb is dragged.
      vs.tabularFigures = true;
      auto head = tk::mk<tk::Row>(tk::Views{tk::Expanded(tk::mk<tk::Text>(label, ls)), tk::mk<tk::Text>(value, vs)});
      auto slider = tk::mk<tessel::Slider>(v);
      slider->max = max;
      slider->onChanged = onChanged;
      slider->shape = std::make_shared<GradientSliderShape>(std::move(colors), scheme.outlineVariant, thumb);
      auto col = tk::mk<tk::Column>(tk::Views{head, tk::mk<tk::SizedBox>(0, 10), slider});
      col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      col->mainAxisSize = tk::MainAxisSize::min;
      return col;
    };
    // The ends of the two lower tracks: the current colour with saturation, or brightness, at 0
    // and at 1, so both tracks follow the other sliders.
    Hsv s0 = h, s1 = h, v0 = h, v1 = h;
    s0.s = 0, s1.s = 1, v0.v = 0, v1.v = 1;
    auto column = tk::mk<tk::Column>(tk::Views{
        labelled(l.hue(), QString::number(std::lround(h.h)) + QStringLiteral("°"), h.h, 360, hues, Hsv{h.h, 1, 1}.color(),
                 [this, h](double v) { Hsv n = h; n.h = v; pickHsv(n); }),
        tk::mk<tk::SizedBox>(0, 20),
        labelled(l.saturation(), QString::number(std::lround(h.s * 100)) + "%", h.s, 1, {s0.color(), s1.color()}, h.color(),
                 [this, h](double v) { Hsv n = h; n.s = v; pickHsv(n); }),
        tk::mk<tk::SizedBox>(0, 20),
        labelled(l.brightness(), QString::number(std::lround(h.v * 100)) + "%", h.v, 1, {v0.color(), v1.color()}, h.color(),
                 [this, h](double v) { Hsv n = h; n.v = v; pickHsv(n); })});
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    const tessel::SurfaceLevel raised = tessel::SurfaceScope::raisedOf(ctx);
    tk::ShapeDecoration card;
    card.color = tessel::surfaceLevelColorOf(raised, scheme);
    card.shape = tessel::AppShape::all(24);
    // The scope tells the content that it now lies on the raised level, in step with the card's
    // colour.
    return tk::mk<tk::ShapeDecoratedBox>(
        card, tk::mk<tessel::SurfaceScope>(raised, tk::mk<tk::Padding>(tk::EdgeInsets::only(16, 16, 16, 20), column)));
  }

  Mode mode_ = Mode::grid;
  // The sliders' position; may say more than the colour, such as the hue of a grey.
  std::optional<Hsv> hsv_;
  // The last colour picked on the spectrum and its point as fractions of the size; dropped when
  // the mode changes.
  std::optional<std::pair<tk::Color, tk::Offset>> last_;
  int token_ = 0;
};

}  // namespace

std::unique_ptr<tk::StateBase> Palette::createState() const { return std::make_unique<PaletteState>(); }

}  // namespace ks::widgets
