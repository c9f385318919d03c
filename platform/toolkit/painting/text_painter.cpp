/*
 * Turns a tree of styled spans into positioned lines with QTextLayout, and answers size, painting,
 * caret, hit-test and selection queries from the result. The tree is flattened into one string and
 * a list of runs, build() breaks that into lines and places them vertically, and layout() then
 * settles the width and the horizontal alignment. Queries go through impl(), which lays out on
 * demand with the widths used last. Offsets count UTF-16 units of the flattened string, in which a
 * placeholder takes one character. An ellipsis shortens the laid-out string, so queries that map
 * between it and the full text check where it was cut.
 */
#include "platform/toolkit/painting/text_painter.h"
#include "platform/toolkit/painting/font_registry.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/picture.h"
#include "platform/toolkit/painting/text_position.h"
#include "platform/toolkit/painting/text_scaler.h"
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/painting/text_style.h"
#include <QBrush>
#include <QChar>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QTextLine>
#include <QTextOption>
#include <Qt>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace tk {
namespace {
// Covers the half-open range from start to start + length in the flattened text. Runs are in text
// order and do not overlap, and the loops below rely on that.
struct Run {
  int start, length;
  TextStyle style;
  int placeholder = -1;  // the placeholder's index when the run is one
};

// Stands in for a placeholder in the layout: an ideograph, so that lines may break on either side
// (Qt gives the object replacement character no advance outside a document). Drawn transparent
// in a tiny font; letter spacing makes its advance the placeholder's width.
constexpr char16_t kPlaceholderStandIn = 0x4E00;
constexpr int kPlaceholderFontPixels = 2;

// Depth first, with a span's own text ahead of its children. Placeholders are numbered in the
// order they are met, and that number indexes the list of dimensions, so the caller's list must
// follow the same order. The text and children of a placeholder span are ignored.
void flatten(const TextSpan& s, const TextStyle& parent, QString& out, std::vector<Run>& runs, int& placeholders) {
  TextStyle st = parent.merge(s.style);
  if (s.placeholder) {
    runs.push_back({int(out.size()), 1, st, placeholders++});
    out += QChar(kPlaceholderStandIn);
    return;
  }
  if (!s.text.isEmpty()) {
    runs.push_back({int(out.size()), int(s.text.size()), st});
    out += s.text;
  }
  for (auto& c : s.children) flatten(c, st, out, runs, placeholders);
}

// The placeholder's reach above and below the baseline of a line whose text reaches `asc` above
// and `desc` below it.
std::pair<double, double> placeholderExtent(const PlaceholderDimensions& d, double asc, double desc) {
  // In each case the two parts add up to the height, and one may be negative: a box 10 high
  // aligned to the top of text with ascent 12 reaches 12 above and -2 below.
  double h = d.size.height;
  switch (d.alignment) {
    case PlaceholderAlignment::baseline: {
      // Without an offset the whole box stands on the baseline.
      double b = d.baselineOffset.value_or(h);
      return {b, h - b};
    }
    case PlaceholderAlignment::aboveBaseline: return {h, 0};
    case PlaceholderAlignment::belowBaseline: return {0, h};
    case PlaceholderAlignment::top: return {asc, h - asc};
    case PlaceholderAlignment::bottom: return {h - desc, desc};
    case PlaceholderAlignment::middle: {
      // With ascent 12, descent 4 and height 20 the middle is 4 above the baseline, so the box
      // reaches 14 up and 6 down.
      double mid = (asc - desc) / 2;  // the text's middle, above the baseline
      return {mid + h / 2, h / 2 - mid};
    }
  }
  return {h, 0};
}

// Widest advance among the digits of a font.
double maxDigitAdvance(const QFont& f, double advances[10]) {
  // Slots 0 to 9 hold the digits' advances and slot 10 the widest. The cache is emptied when the
  // font registry's generation changes, since the same key may then stand for other metrics.
  static QHash<QString, std::array<double, 11>> cache;
  static int generation = FontRegistry::generation();
  if (generation != FontRegistry::generation()) cache.clear(), generation = FontRegistry::generation();
  QString k = f.key() + QString::number(f.letterSpacing());
  auto it = cache.find(k);
  if (it == cache.end()) {
    QFont plain = f;
    // Letter spacing would be part of each measured advance, and formats() adds it again on its
    // own.
    plain.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    QFontMetricsF fm(plain, textDevice());
    std::array<double, 11> a{};
    for (int d = 0; d < 10; ++d) {
      a[size_t(d)] = fm.horizontalAdvance(QChar('0' + d));
      a[10] = std::max(a[10], a[size_t(d)]);
    }
    it = cache.insert(k, a);
  }
  for (int d = 0; d < 10; ++d) advances[d] = (*it)[size_t(d)];
  return (*it)[10];
}
}  // namespace

// The finished layout, which is also the paragraph handed to canvases. The runs, span, scaler and
// placeholder sizes must be set before build(), which replaces the text, the lines and the placed
// list but reads the others as they are.
struct TextPainter::Impl : Paragraph {
  // Vertical values are relative to the paragraph's top, and the baseline lies at top + ascent.
  // The ascent includes leading added above the text, while leading below appears in the height
  // alone, so ascent + descent can be less than height. The range ends after a line separator, and
  // x stays 0 until layout() aligns the line.
  struct Line {
    int index;
    double top, height, ascent, descent, x, width;
    int start, end;
    bool hardBreak;
  };
  // A laid-out placeholder: its place in the text, its line and its top within the line.
  struct Placed {
    int position, line;
    double top;
  };
  std::vector<PlaceholderDimensions> placeholders;
  std::vector<Placed> placed;
  std::unique_ptr<QTextLayout> layout;
  QString text;
  std::vector<Run> runs;
  std::vector<Line> lines;
  Size size;
  double longest = 0;
  bool exceeded = false;
  // Filled on first request by the const width queries, which run a layout of their own. A new
  // layout makes a new Impl and so starts without them.
  mutable std::optional<double> minIntrinsic, maxIntrinsic;
  TextSpan span;
  TextScaler scaler;
  std::optional<QChar> obscure;
  int cutAt = -1;  // where the ellipsis starts, -1 without one

  Size paintedSize() const override { return size; }
  void paint(QPainter& p, Offset at) const override {
    // Backgrounds come first and decorations last, so that the text covers the former and a line
    // through it stays visible.
    for (auto& r : runs)
      if (r.style.backgroundColor && r.placeholder < 0)
        for (auto& l : lines) {
          // The part of the run that lies on this line; a run that wraps gets one rectangle per
          // line.
          int a = std::max(r.start, l.start), b = std::min(r.start + r.length, l.end);
          if (a >= b) continue;
          // The line's position already holds its alignment offset.
          QTextLine tl = layout->lineAt(l.index);
          double x1 = tl.cursorToX(a), x2 = tl.cursorToX(b);
          p.fillRect(QRectF(at.dx + x1, at.dy + l.top, x2 - x1, l.height), r.style.backgroundColor->qt());
        }
    layout->draw(&p, at.qt());
    paintDecorations(p, at);
  }

  void paintDecorations(QPainter& p, Offset at) const {
    for (auto& r : runs) {
      if (!r.style.decoration || *r.style.decoration == TextDecoration::none || r.placeholder >= 0) continue;
      // Thickness and offsets come from the run's own font, while the baseline is that of the
      // line, so runs of different sizes get lines at different distances from a shared baseline.
      QFont f = r.style.toFont(scaler.textScaleFactor());
      QFontMetricsF fm(f, textDevice());
      Color c = r.style.decorationColor.value_or(r.style.colorOr());
      // The thickness is a factor on the font's line width, which counts as at least 1: a factor
      // of 2 on a line width of 0.5 draws 2 wide.
      double th = r.style.decorationThickness.value_or(1.0) * std::max(1.0, fm.lineWidth());
      QPen pen(c.qt(), th);
      auto st = r.style.decorationStyle.value_or(TextDecorationStyle::solid);
      if (st == TextDecorationStyle::dashed) pen.setStyle(Qt::DashLine);
      if (st == TextDecorationStyle::dotted) pen.setStyle(Qt::DotLine);
      p.save();
      p.setPen(pen);
      p.setRenderHint(QPainter::Antialiasing, true);
      for (auto& l : lines) {
        int a = std::max(r.start, l.start), b = std::min(r.start + r.length, l.end);
        if (a >= b) continue;
        QTextLine tl = layout->lineAt(l.index);
        double x1 = at.dx + tl.cursorToX(a), x2 = at.dx + tl.cursorToX(b);
        double base = at.dy + l.top + l.ascent;
        auto hline = [&](double y) {
          if (st == TextDecorationStyle::wavy) {
            QPainterPath w;
            // Half waves three thicknesses long, bending up and down in turn. At thickness 2 a
            // half wave is 6 long with its control point 3 off the line, so the curve peaks at
            // 1.5. The end point is held to the run's end.
            double amp = th * 1.5, step = th * 3;
            w.moveTo(x1, y);
            for (double x = x1, k = 0; x < x2; x += step, ++k) w.quadTo(x + step / 2, y + (int(k) % 2 ? amp : -amp), std::min(x + step, x2), y);
            p.drawPath(w);
          } else {
            p.drawLine(QPointF(x1, y), QPointF(x2, y));
            // Two thicknesses between the centres leave a gap of one thickness.
            if (st == TextDecorationStyle::double_) p.drawLine(QPointF(x1, y + th * 2), QPointF(x2, y + th * 2));
          }
        };
        auto d = *r.style.decoration;
        // A decoration can combine several lines, so each kind is tested separately.
        if (hasDecoration(d, TextDecoration::underline)) hline(base + fm.underlinePos());
        // Lowered by half the thickness so that the stroke's upper edge meets the ascent.
        if (hasDecoration(d, TextDecoration::overline)) hline(base - fm.ascent() + th / 2);
        if (hasDecoration(d, TextDecoration::lineThrough)) hline(base - fm.strikeOutPos());
      }
      p.restore();
    }
  }

  QList<QTextLayout::FormatRange> formats(const QString& t) const {
    QList<QTextLayout::FormatRange> out;
    double s = scaler.textScaleFactor();
    for (auto& r : runs) {
      // Clipped to the text given, so that no range reaches past its end.
      int end = std::min<int>(r.start + r.length, int(t.size()));
      if (r.start >= end) continue;
      QFont f = r.style.toFont(s);
      QTextCharFormat fmt;
      if (r.placeholder >= 0) {
        QFont tiny = f;
        tiny.setPixelSize(kPlaceholderFontPixels);
        tiny.setLetterSpacing(QFont::AbsoluteSpacing, 0);
        // A placeholder without dimensions is laid out with no width.
        double width = size_t(r.placeholder) < placeholders.size() ? placeholders[size_t(r.placeholder)].size.width : 0;
        double advance = QFontMetricsF(tiny, textDevice()).horizontalAdvance(QChar(kPlaceholderStandIn));
        fmt.setFont(tiny, QTextCharFormat::FontPropertiesAll);
        fmt.setForeground(QBrush(Qt::transparent));
        // Kerning and spacing are set after setFont(), which writes those properties itself.
        fmt.setFontKerning(false);
        fmt.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        fmt.setFontLetterSpacing(width - advance);
        out.push_back({r.start, end - r.start, fmt});
        continue;
      }
      fmt.setFont(f, QTextCharFormat::FontPropertiesAll);
      fmt.setForeground(QBrush(r.style.colorOr().qt()));
      if (!r.style.tabularFigures.value_or(false)) {
        out.push_back({r.start, end - r.start, fmt});
        continue;
      }
      // Tabular figures: every digit advances by the widest digit. Half of the padding goes before
      // the digit (onto the previous character) so that the digit stays centred in its cell.
      double adv[10];
      double widest = maxDigitAdvance(f, adv);
      double base = r.style.letterSpacing.value_or(0) * s;
      // Extra spacing to put after each character of the run, in addition to the style's own
      // letter spacing.
      std::vector<double> extra(size_t(end - r.start + 1), 0.0);
      for (int i = r.start; i < end; ++i) {
        QChar ch = t[i];
        if (ch < '0' || ch > '9') continue;
        // With a widest digit of 10 and this one at 6 the padding is 4: 2 after the previous
        // character and 2 after the digit. The first character of a run has no predecessor within
        // it, so all 4 go after it.
        double pad = widest - adv[ch.unicode() - '0'];
        size_t k = size_t(i - r.start);
        if (k > 0) { extra[k - 1] += pad / 2; extra[k] += pad / 2; }
        else extra[k] += pad;
      }
      int i = r.start;
      // Neighbours with the same extra spacing share one format range, which keeps the number of
      // ranges down.
      while (i < end) {
        int j = i + 1;
        double e = extra[size_t(i - r.start)];
        while (j < end && extra[size_t(j - r.start)] == e) ++j;
        QTextCharFormat f2 = fmt;
        // Kerning would move digits off their cells.
        f2.setFontKerning(false);
        f2.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        f2.setFontLetterSpacing(base + e);
        out.push_back({i, j - i, f2});
        i = j;
      }
    }
    return out;
  }

  // Lays out `t` at `width`; returns the line count laid out (capped by maxLines + 1).
  void build(const QString& t, double width, std::optional<int> maxLines, std::optional<StrutStyle> strut) {
    text = t;
    // The base font is that of the first run, or the default style's when there are no runs.
    layout = std::make_unique<QTextLayout>(t, runs.empty() ? TextStyle().toFont(scaler.textScaleFactor())
                                                           : runs.front().style.toFont(scaler.textScaleFactor()),
                                           textDevice());
    layout->setCacheEnabled(true);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    opt.setUseDesignMetrics(true);
    layout->setTextOption(opt);
    layout->setFormats(formats(t));
    lines.clear();
    placed.clear();
    exceeded = false;
    double y = 0;
    // Line breaking needs a finite width, so an unlimited one becomes a very large number, and a
    // negative one becomes 0.
    double lw = std::isfinite(width) ? std::max(0.0, width) : 1e7;
    // A forced strut puts every baseline where the paragraph's own font has it at the strut's
    // height (leading shared as a height factor shares it), whatever the line holds.
    double forcedHeight = 0, forcedBaseline = 0;
    if (strut && strut->forced) {
      QFontMetricsF fm(TextStyle().merge(span.style).toFont(scaler.textScaleFactor()), textDevice());
      forcedHeight = strut->height * scaler.textScaleFactor();
      // The baseline divides the height in the ratio of ascent to descent: height 30 with ascent
      // 12 and descent 3 puts it at 30 * 12 / 15 = 24.
      forcedBaseline = forcedHeight * fm.ascent() / std::max(1e-6, fm.ascent() + fm.descent());
    }
    layout->beginLayout();
    while (true) {
      QTextLine l = layout->createLine();
      if (!l.isValid()) break;
      // Tested after createLine() succeeded, so the flag is set when there really is text for
      // another line. That line is not recorded.
      if (maxLines && int(lines.size()) >= *maxLines) {
        exceeded = true;
        break;
      }
      l.setLineWidth(lw);
      int start = l.textStart(), end = start + l.textLength();
      // The style at the line's first character decides its height factor and leading, even when
      // other runs follow on the line.
      const TextStyle& st = styleAt(start);
      double asc = l.ascent(), desc = l.descent();
      double natural = asc + desc;
      double h = natural;
      double topLead = 0;
      if (st.height) {
        // A factor of 1.5 at size 20 gives 30. If the font's own ascent is 19 and descent 5, the
        // extra 6 puts 3 above when shared evenly, or 6 * 19 / 24 = 4.75 when shared in
        // proportion. A small factor makes the extra negative and pulls lines together.
        h = *st.height * scaler.scale(st.sizeOr());
        double extra = h - natural;
        topLead = st.leadingDistribution.value_or(TextLeadingDistribution::proportional) == TextLeadingDistribution::even
                      ? extra / 2
                      : extra * asc / std::max(1e-6, natural);
      }
      if (strut && !strut->forced && strut->height * scaler.textScaleFactor() > h) {
        // A strut that is not forced acts as a minimum, with the difference split evenly: a line
        // of 20 under a strut of 30 gains 5 above and 5 below.
        double s = strut->height * scaler.textScaleFactor();
        topLead += (s - h) / 2;
        h = s;
      }
      // Placeholders on the line grow it to hold them.
      double above = asc + topLead, below = h - above, lineDescent = desc;
      // Marks where this line's placeholders begin in the list. Their tops depend on the line's
      // final ascent, which is known after the whole line has been examined.
      size_t firstPlaced = placed.size();
      for (auto& r : runs) {
        if (r.placeholder < 0 || r.start < start || r.start >= end) continue;
        PlaceholderDimensions d = size_t(r.placeholder) < placeholders.size() ? placeholders[size_t(r.placeholder)] : PlaceholderDimensions{};
        auto [up, down] = placeholderExtent(d, asc, desc);
        placed.push_back({r.start, int(lines.size()), up});  // for now: its reach above the baseline
        above = std::max(above, up);
        below = std::max(below, down);
        lineDescent = std::max(lineDescent, down);
      }
      // Comes after the placeholders and overrides the room they asked for, so a tall one may
      // stick out of the line.
      if (strut && strut->forced) {
        above = forcedBaseline;
        below = forcedHeight - forcedBaseline;
        lineDescent = below;
      }
      // Turns the stored reach into a distance from the line's top: a reach of 15 on a line with
      // ascent 20 gives 5.
      for (size_t k = firstPlaced; k < placed.size(); ++k) placed[k].top = above - placed[k].top;
      topLead = above - asc;
      h = above + below;
      // Qt draws the baseline at its own ascent below this position, so the offset leaves out that
      // ascent and the baseline lands at y + above.
      l.setPosition(QPointF(0, y + topLead));
      // True when the line ended at a break in the text rather than by wrapping. layout() uses
      // this to tell whether the paragraph fills the offered width.
      bool hard = end > 0 && end <= int(t.size()) && end - 1 >= start && t[end - 1] == QChar::LineSeparator;
      if (!hard && end < int(t.size()) && end > 0 && t[end - 1] == '\n') hard = true;
      lines.push_back({l.lineNumber(), y, h, above, lineDescent, 0, l.naturalTextWidth(), start, end, hard});
      y += h;
    }
    layout->endLayout();
    // The height alone; layout() sets the width once the lines are final.
    size.height = y;
  }

  // A position past the last run takes that run's style, as happens for an empty line after a
  // final line break. The reference is valid while `runs` is unchanged.
  const TextStyle& styleAt(int pos) const {
    static const TextStyle empty;
    for (auto& r : runs)
      if (pos >= r.start && pos < r.start + r.length) return r.style;
    return runs.empty() ? empty : runs.back().style;
  }
};

const TextPainter::Impl& TextPainter::impl() const {
  // Negative stored widths mean that none were given yet, and stand for no minimum and no limit.
  // The cast lets const queries start the layout they need.
  if (!impl_ || !laidOut_) const_cast<TextPainter*>(this)->layout(lastMin_ < 0 ? 0 : lastMin_, lastMax_ < 0 ? kInfinity : lastMax_);
  return *impl_;
}

void TextPainter::layout(double minWidth, double maxWidth) {
  // The font generation is part of the test because a change of fonts can alter the metrics at
  // equal widths. In the shortcut below the width is the larger of the longest line and minWidth
  // under both limits, so alignment does not change either.
  if (laidOut_ && impl_ && minWidth == lastMin_ && fontGeneration_ == FontRegistry::generation()) {
    if (maxWidth == lastMax_) return;
    // Lines that broke only where the text breaks, and still fit, lay out the same at another width.
    if (breaksOnlyWhereTextBreaks_ && maxWidth >= impl_->longest && maxWidth >= minWidth) {
      lastMax_ = maxWidth;
      return;
    }
  }
  fontGeneration_ = FontRegistry::generation();
  lastMin_ = minWidth;
  lastMax_ = maxWidth;
  // A new object for each layout, because paragraph() shares the old one with callers who may
  // still draw it.
  auto im = std::make_shared<Impl>();
  im->span = span_;
  im->scaler = scaler_;
  im->obscure = obscure_;
  im->placeholders = placeholders_;
  QString t;
  int placeholderCount = 0;
  flatten(span_, TextStyle{}, t, im->runs, placeholderCount);
  // QTextLayout breaks lines at the separator character. One character replaces one, so the
  // offsets in the runs stay right.
  t.replace('\n', QChar::LineSeparator);
  // Done after the flattening and with equal length, so offsets still match the runs. Line
  // separators are covered too, so obscured text has no forced breaks.
  if (obscure_) t = QString(t.size(), *obscure_);
  im->build(t, maxWidth, maxLines_, strut_);
  if (im->exceeded && !ellipsis_.isEmpty() && !im->lines.empty()) {
    // Cut the last visible line so that it ends with the ellipsis and still fits.
    // The cut may reach past the last line's wrapped end: a word wrapped away whole can end
    // that line in part before the ellipsis.
    const auto& last = im->lines.back();
    // Copied out of `last` now, because the search rebuilds the lines and leaves that reference
    // dangling. The full text and the runs are copied below for the same reason.
    int lo = last.start, hi = int(t.size());
    const QString full = t;
    const std::vector<Run> original = im->runs;
    // Lays the text out again, cut at this offset and with the ellipsis added, and reports whether
    // it stays within the limits. It overwrites the runs and lines of `im` whatever the answer.
    auto fits = [&](int cut) {
      QString c = full.left(cut);
      while (c.endsWith(' ') || c.endsWith(QChar::LineSeparator)) c.chop(1);
      int kept = int(c.size());
      c += ellipsis_;
      std::vector<Run> runs;
      for (auto& r : original) {
        // The first run is kept even when nothing remains of it, so that the ellipsis has a style.
        if (r.start >= kept && !runs.empty()) break;
        Run x = r;
        x.length = std::min(r.length, kept - r.start);
        runs.push_back(x);
      }
      // The ellipsis takes the last style (a placeholder's style, as text).
      if (!runs.empty() && runs.back().placeholder >= 0 && kept < int(c.size()))
        runs.push_back({kept, 0, runs.back().style});
      // Stretches the last run over the ellipsis: with 7 characters kept, a one-character ellipsis
      // and a run starting at 4, its length becomes 8 - 4 = 4.
      if (!runs.empty()) runs.back().length = int(c.size()) - runs.back().start;
      im->runs = runs;
      im->build(c, maxWidth, maxLines_, strut_);
      // The width is checked as well as the line count, since a piece that cannot be broken may be
      // wider than the limit. The small margin absorbs rounding.
      return !im->exceeded && (im->lines.empty() || im->lines.back().width <= maxWidth + 0.01);
    };
    // The start of the line is the fallback when no cut fits.
    int best = lo;
    while (lo <= hi) {
      int mid = (lo + hi) / 2;
      if (fits(mid)) { best = mid; lo = mid + 1; }
      else hi = mid - 1;
    }
    // The last cut tried need not be the best one, so the best is laid out again. build() clears
    // the flag for text that fits, hence setting it once more below.
    fits(best);
    im->exceeded = true;
    im->cutAt = best;
  }
  // Width: the widest line, unless the text wrapped, which fills the width offered.
  double longest = 0;
  // The last line does not count, as it ends with the text and not by wrapping.
  bool softWrapped = false;
  for (size_t i = 0; i < im->lines.size(); ++i) {
    longest = std::max(longest, im->lines[i].width);
    if (i + 1 < im->lines.size() && !im->lines[i].hardBreak) softWrapped = true;
  }
  im->longest = longest;
  breaksOnlyWhereTextBreaks_ = !softWrapped && !im->exceeded;
  // Text wrapped at a limit of 200 with a longest line of 180 takes 200 when the basis is the
  // parent, and 180 otherwise.
  double w = (softWrapped || im->exceeded) && std::isfinite(maxWidth) && basis_ == TextWidthBasis::parent ? maxWidth : longest;
  // The upper bound is raised to minWidth if needed, because std::clamp requires its bounds in
  // order.
  w = std::clamp(w, minWidth, std::max(minWidth, maxWidth));
  im->size.width = w;
  // Alignment within that width.
  TextAlign a = align_;
  // Start and end become left or right by text direction, so that the loop below deals with sides
  // alone.
  if (a == TextAlign::start) a = direction_ == TextDirection::ltr ? TextAlign::left : TextAlign::right;
  if (a == TextAlign::end) a = direction_ == TextDirection::ltr ? TextAlign::right : TextAlign::left;
  for (auto& l : im->lines) {
    double x = 0;
    if (a == TextAlign::right) x = w - l.width;
    else if (a == TextAlign::center) x = (w - l.width) / 2;
    l.x = x;
    QTextLine tl = im->layout->lineAt(l.index);
    // Keeps the vertical position from build(). From here on cursorToX() and xToCursor() include
    // the shift, so callers must not add the line's x again.
    tl.setPosition(QPointF(x, tl.position().y()));
  }
  impl_ = im;
  laidOut_ = true;
}

Size TextPainter::size() const { return impl().size; }
double TextPainter::longestLine() const { return impl().longest; }
bool TextPainter::didExceedMaxLines() const { return impl().exceeded; }
int TextPainter::lineCount() const { return int(impl().lines.size()); }
QString TextPainter::displayedText() const {
  auto& im = impl();
  QString t = im.text;
  t.replace(QChar::LineSeparator, '\n');
  for (auto& r : im.runs)
    if (r.placeholder >= 0 && r.start < int(t.size())) t[r.start] = QChar(0xFFFC);
  return t;
}

std::vector<TextBox> TextPainter::inlinePlaceholderBoxes() const {
  auto& im = impl();
  std::vector<TextBox> out;
  // Placeholders on lines beyond the limit, or cut away by the ellipsis, have no entry here, so
  // the result can be shorter than the list of dimensions.
  for (auto& p : im.placed) {
    const auto& l = im.lines[size_t(p.line)];
    int index = 0;
    // The placed entry holds a text position, so the placeholder's number is found through the run
    // starting there.
    for (auto& r : im.runs)
      if (r.placeholder >= 0 && r.start == p.position) index = r.placeholder;
    Size s = size_t(index) < im.placeholders.size() ? im.placeholders[size_t(index)].size : Size();
    double x = im.layout->lineAt(l.index).cursorToX(p.position);
    out.push_back({Rect::fromLTWH(x, l.top + p.top, s.width, s.height)});
  }
  return out;
}

double TextPainter::maxIntrinsicWidth() const {
  auto& im = impl();
  if (!im.maxIntrinsic) {
    // The line limit, ellipsis and strut are not passed on, so the answer covers the whole text
    // however this painter limits it.
    TextPainter p(span_, align_, direction_);
    p.setTextScaler(scaler_);
    p.setObscuringCharacter(obscure_);
    p.setPlaceholderDimensions(placeholders_);
    p.layout();
    im.maxIntrinsic = p.longestLine();
  }
  return *im.maxIntrinsic;
}

double TextPainter::minIntrinsicWidth() const {
  auto& im = impl();
  if (!im.minIntrinsic) {
    TextPainter p(span_, align_, direction_);
    p.setTextScaler(scaler_);
    p.setObscuringCharacter(obscure_);
    p.setPlaceholderDimensions(placeholders_);
    // A width of almost nothing breaks the text at each opportunity, which leaves the widest piece
    // that cannot be divided further as the longest line.
    p.layout(0, 0.0001);
    im.minIntrinsic = p.longestLine();
  }
  return *im.minIntrinsic;
}

double TextPainter::alphabeticBaseline() const {
  auto& im = impl();
  // Without lines there is no baseline to read, so the ascent of the paragraph's own font stands
  // in.
  if (im.lines.empty()) {
    QFontMetricsF fm(TextStyle().merge(span_.style).toFont(scaler_.textScaleFactor()), textDevice());
    return fm.ascent();
  }
  return im.lines[0].top + im.lines[0].ascent;
}

double TextPainter::ideographicBaseline() const {
  auto& im = impl();
  if (im.lines.empty()) return alphabeticBaseline();
  return im.lines[0].top + im.lines[0].ascent + im.lines[0].descent;
}

std::vector<LineMetrics> TextPainter::computeLineMetrics() const {
  std::vector<LineMetrics> out;
  int n = 0;
  for (auto& l : impl().lines) {
    LineMetrics m;
    // The last line counts as a hard break, since the paragraph ends there.
    m.hardBreak = l.hardBreak || &l == &impl().lines.back();
    m.ascent = l.ascent;
    m.descent = l.descent;
    m.unscaledAscent = l.ascent;
    m.height = l.height;
    m.width = l.width;
    m.left = l.x;
    m.baseline = l.top + l.ascent;
    m.lineNumber = n++;
    m.start = l.start;
    m.end = l.end;
    out.push_back(m);
  }
  return out;
}

static int lineFor(const TextPainter::Impl& im, int pos) {
  for (size_t i = 0; i < im.lines.size(); ++i)
    if (pos < im.lines[i].end || i + 1 == im.lines.size()) return int(i);
  return -1;
}

Offset TextPainter::getOffsetForCaret(TextPosition p) const {
  auto& im = impl();
  int pos = std::clamp(p.offset, 0, int(im.text.size()));
  // Text behind the ellipsis is not laid out, so a caret there goes to the end of the displayed
  // text.
  if (im.cutAt >= 0 && pos > im.cutAt) pos = int(im.text.size());
  int li = lineFor(im, pos);
  if (li < 0) {
    TextAlign a = align_;
    double x = a == TextAlign::center ? im.size.width / 2 : (a == TextAlign::right ? im.size.width : 0);
    return {x, 0};
  }
  // An upstream caret at a soft line end sits at the end of the earlier line.
  if (p.affinity == TextAffinity::upstream && li > 0 && pos == im.lines[size_t(li)].start) --li;
  const auto& l = im.lines[size_t(li)];
  QTextLine tl = im.layout->lineAt(l.index);
  return {tl.cursorToX(pos), l.top};
}

double TextPainter::caretHeight(TextPosition p) const {
  auto& im = impl();
  int li = lineFor(im, p.offset);
  if (li < 0) {
    QFontMetricsF fm(TextStyle().merge(span_.style).toFont(scaler_.textScaleFactor()), textDevice());
    return fm.height();
  }
  // Includes leading above the text but not below it, which matches a caret drawn from the line's
  // top.
  return im.lines[size_t(li)].ascent + im.lines[size_t(li)].descent;
}

TextPosition TextPainter::getPositionForOffset(Offset o) const {
  auto& im = impl();
  if (im.lines.empty()) return {0};
  size_t li = 0;
  while (li + 1 < im.lines.size() && o.dy >= im.lines[li].top + im.lines[li].height) ++li;
  // Points above the text go to the first line; the loop has already left points below it on the
  // last.
  if (o.dy < 0) li = 0;
  QTextLine tl = im.layout->lineAt(im.lines[li].index);
  int pos = tl.xToCursor(o.dx, QTextLine::CursorBetweenCharacters);
  // A hit on or after the ellipsis stands for the end of the full text, not for an offset in the
  // shortened one.
  if (im.cutAt >= 0 && pos > im.cutAt) pos = int(span_.toPlainText().size());
  // At a wrapped line's end the same offset is also the next line's start. Upstream affinity keeps
  // the caret on the line that was hit, as getOffsetForCaret() expects.
  bool lineEnd = pos == im.lines[li].end && li + 1 < im.lines.size() && !im.lines[li].hardBreak;
  return {pos, lineEnd ? TextAffinity::upstream : TextAffinity::downstream};
}

// How far a run reaches above and below its line's baseline: its font's ascent and descent, or
// a placeholder's laid-out box.
static std::pair<double, double> runReach(const TextPainter::Impl& im, const Run& r, size_t line) {
  const auto& l = im.lines[line];
  if (r.placeholder >= 0) {
    for (auto& p : im.placed)
      if (p.position == r.start && size_t(p.line) == line) {
        double h = size_t(r.placeholder) < im.placeholders.size() ? im.placeholders[size_t(r.placeholder)].size.height : 0;
        // The top is measured from the line's top, hence the detour through the ascent: ascent 20,
        // top 5 and height 18 reach 15 up and 3 down.
        return {l.ascent - p.top, p.top + h - l.ascent};
      }
    return {0, 0};
  }
  QFontMetricsF fm(r.style.toFont(im.scaler.textScaleFactor()), textDevice());
  return {fm.ascent(), fm.descent()};
}

// The line style gives one box per line at full line height. The other styles give one box for
// each run on each line, measured from the baseline.
std::vector<TextBox> TextPainter::getBoxesForRange(int start, int end, BoxHeightStyle height) const {
  auto& im = impl();
  std::vector<TextBox> out;
  for (size_t li = 0; li < im.lines.size(); ++li) {
    const auto& l = im.lines[li];
    int a = std::max(start, l.start), b = std::min(end, l.end);
    if (a >= b) continue;
    QTextLine tl = im.layout->lineAt(l.index);
    auto span = [&](int from, int to) {
      double x1 = tl.cursorToX(from), x2 = tl.cursorToX(to);
      // In right-to-left text the later offset lies further left, so the edges are put in order.
      if (x2 < x1) std::swap(x1, x2);
      return std::pair(x1, x2);
    };
    if (height == BoxHeightStyle::line) {
      auto [x1, x2] = span(a, b);
      out.push_back({Rect(x1, l.top, x2, l.top + l.height)});
      continue;
    }
    double baseline = l.top + l.ascent;
    double lineUp = 0, lineDown = 0;
    // Looks at each run touching the line, selected or not, so boxes on one line share a height
    // that does not depend on the selection.
    if (height == BoxHeightStyle::max)
      for (auto& r : im.runs)
        if (r.start < l.end && r.start + r.length > l.start) {
          auto [up, down] = runReach(im, r, li);
          lineUp = std::max(lineUp, up);
          lineDown = std::max(lineDown, down);
        }
    for (auto& r : im.runs) {
      int ra = std::max(a, r.start), rb = std::min(b, r.start + r.length);
      if (ra >= rb) continue;
      auto [up, down] = height == BoxHeightStyle::max ? std::pair(lineUp, lineDown) : runReach(im, r, li);
      auto [x1, x2] = span(ra, rb);
      out.push_back({Rect(x1, baseline - up, x2, baseline + down)});
    }
  }
  return out;
}

TextRange TextPainter::getWordBoundary(int offset) const {
  QString t = span_.toPlainText();
  // Looking back from one past the offset lets a word's first character find its own start: in "ab
  // cd", offset 3 gives 3 to 5.
  return {previousWordBoundary(t, std::min(int(t.size()), offset + 1)), nextWordBoundary(t, offset)};
}

TextRange TextPainter::getLineBoundary(int offset) const {
  auto& im = impl();
  int li = lineFor(im, offset);
  if (li < 0) return {0, 0};
  const auto& l = im.lines[size_t(li)];
  int end = l.end;
  // Leaves out the separator, so that moving to the line's end stays on this line.
  if (end > l.start && end <= int(im.text.size()) && (im.text[end - 1] == QChar::LineSeparator)) --end;
  return {l.start, end};
}

std::optional<GlyphInfo> TextPainter::getClosestGlyphForOffset(Offset o) const {
  auto& im = impl();
  if (im.text.isEmpty()) return {};
  int pos = getPositionForOffset(o).offset;
  QString t = im.text;
  // The grapheme after the position is tried first; at the end of the text there is none, so the
  // one before it is taken.
  int a = pos, b = nextGrapheme(t, pos);
  if (b <= a) { a = previousGrapheme(t, pos); b = pos; }
  auto boxes = getBoxesForRange(a, b);
  if (boxes.empty()) return {};
  // Of the graphemes either side, take the nearer.
  if (a > 0 && o.dx < boxes.front().rect.left) {
    int pa = previousGrapheme(t, a);
    auto pb = getBoxesForRange(pa, a);
    if (!pb.empty()) return GlyphInfo{pb.front().rect, {pa, a}};
  }
  return GlyphInfo{boxes.front().rect, {a, b}};
}

void TextPainter::paint(Canvas& c, Offset at) const { c.drawParagraph(paragraph(), at); }
std::shared_ptr<const Paragraph> TextPainter::paragraph() const {
  // Called for its effect: it makes sure that a current layout exists before the pointer is
  // shared.
  impl();
  return impl_;
}

double TextPainter::measure(const QString& text, const TextStyle& style, TextScaler scaler) {
  static QHash<QString, double> cache;
  static int generation = FontRegistry::generation();
  if (generation != FontRegistry::generation()) cache.clear(), generation = FontRegistry::generation();
  QFont f = style.toFont(scaler.textScaleFactor());
  // The key joins what the width depends on; the scaler enters through the font made from it. The
  // letter spacing and the tabular flag are added as separate fields.
  QString key = f.key() + "|" + QString::number(f.letterSpacing()) + "|" + (style.tabularFigures.value_or(false) ? "t" : "") + "|" + text;
  auto it = cache.find(key);
  if (it != cache.end()) return *it;
  TextPainter p(TextSpan(text, style));
  p.setTextScaler(scaler);
  p.layout();
  double w = p.width();
  // Past this size the whole cache is emptied, which bounds its memory without tracking which
  // entries are in use.
  if (cache.size() > 20000) cache.clear();
  cache.insert(key, w);
  return w;
}

// Steps over a whole user-visible character, so a letter followed by a combining mark at offset 0
// gives 2. At or past the end the result is the text's length.
int TextPainter::nextGrapheme(const QString& s, int pos) {
  if (pos >= s.size()) return int(s.size());
  QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
  f.setPosition(pos);
  int n = int(f.toNextBoundary());
  return n < 0 ? int(s.size()) : n;
}

// The counterpart for moving back, which stops at 0.
int TextPainter::previousGrapheme(const QString& s, int pos) {
  if (pos <= 0) return 0;
  QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
  f.setPosition(pos);
  int n = int(f.toPreviousBoundary());
  return n < 0 ? 0 : n;
}

// The finder starts at 0, which is not counted, so the boundaries after it equal the number of
// graphemes: 3 for "abc" and 0 for empty text.
int TextPainter::graphemeCount(const QString& s) {
  QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
  int n = 0;
  while (f.toNextBoundary() >= 0) ++n;
  return n;
}

// Spaces form segments of their own: in "ab cd" the boundary after 2 is 3, not 5. A position
// outside the text is first moved to its nearest end.
int TextPainter::nextWordBoundary(const QString& s, int pos) {
  QTextBoundaryFinder f(QTextBoundaryFinder::Word, s);
  f.setPosition(std::clamp(pos, 0, int(s.size())));
  int n = int(f.toNextBoundary());
  return n < 0 ? int(s.size()) : n;
}

// Strictly before the position, so a call at a word's start goes to the boundary ahead of it; 0
// when there is none.
int TextPainter::previousWordBoundary(const QString& s, int pos) {
  QTextBoundaryFinder f(QTextBoundaryFinder::Word, s);
  f.setPosition(std::clamp(pos, 0, int(s.size())));
  int n = int(f.toPreviousBoundary());
  return n < 0 ? 0 : n;
}

}  // namespace tk
