/*
 * Lays out and draws two kinds of text rows: a single line of optional text followed by labels,
 * and a stack of one-line texts. In the first, measure settles the widths and which children show;
 * performLayout runs it on the children and records the outcome in their parent data, which paint,
 * hit testing, semantics and the baseline then read, while dry queries cache a run that leaves the
 * children alone. In the second, one set of text painters serves measuring and painting alike, so
 * each of these lays them out again at its own width.
 */
#include "verdane/widgets/label_line.h"

#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/text.h"

#include <algorithm>

namespace ks::widgets {

namespace {
// The space between neighbours in the line, and above the line when spaceAbove is set and there
// are labels.
constexpr double kGap = 4;

tk::TextDirection directionOf(tk::BuildContext& ctx) { return tk::WidgetsLocalizations::of(ctx).textDirection; }
}  // namespace

// ---- label line ----

tk::ViewPtr RecordLabelLine::build(tk::BuildContext&) const {
  tk::Views children;
  const bool hasText = !text.isEmpty();
  if (hasText) {
    auto t = tk::mk<tk::Text>(text);
    t->maxLines = 1;
    t->softWrap = false;
    t->overflow = tk::TextOverflow::ellipsis;
    children.push_back(t);
  }
  children.insert(children.end(), labels.begin(), labels.end());
  tk::ViewPtr line = tk::mk<LabelLineBox>(std::move(children), hasText);
  if (spaceAbove && !labels.empty()) line = tk::mk<tk::Padding>(tk::EdgeInsets::only(0, kGap, 0, 0), line);
  return line;
}

std::unique_ptr<tk::RenderObject> LabelLineBox::createRenderObject(tk::BuildContext& ctx) const {
  auto r = std::make_unique<RenderLabelLine>();
  updateRenderObject(ctx, *r);
  return r;
}

void LabelLineBox::updateRenderObject(tk::BuildContext& ctx, tk::RenderObject& r) const {
  auto& line = static_cast<RenderLabelLine&>(r);
  line.setLeadsWithText(leadsWithText);
  line.setTextDirection(directionOf(ctx));
}

RenderLabelLine::~RenderLabelLine() { clipLayer_.set(nullptr); }

void RenderLabelLine::setLeadsWithText(bool v) {
  if (v == leadsWithText_) return;
  leadsWithText_ = v;
  markNeedsLayout();
}

void RenderLabelLine::setTextDirection(tk::TextDirection d) {
  if (d == direction_) return;
  direction_ = d;
  markNeedsLayout();
}

bool RenderLabelLine::isShown(const tk::RenderBox* child) {
  const auto* pd = child->parentDataAs<LabelLineParentData>();
  return pd && pd->shown;
}

// performLayout writes to this data without a null check, so each child must have it; data of the
// right type is kept, with its shown flag.
void RenderLabelLine::setupParentData(tk::RenderObject* child) {
  if (!dynamic_cast<LabelLineParentData*>(child->parentData.get())) child->parentData = std::make_unique<LabelLineParentData>();
}

// The cached measure rests on the children and points at one of them, so it is dropped whenever
// layout is asked for; otherwise dry sizes would answer for old content.
void RenderLabelLine::markNeedsLayout() {
  dryCache_.reset();
  RenderContainerBox::markNeedsLayout();
}

// Labels are measured first and the text gets what they leave. Labels before the last are offered
// unbounded width, the last only the rest. With a width of 200, a text 40 wide and labels of 60
// and 50, the sum after the first label is 64, the last is offered 136, the sum becomes 118, the
// text is offered 82, and the content is 40 + 118 = 158.
RenderLabelLine::Measure RenderLabelLine::measure(const tk::BoxConstraints& c, bool dry) {
  const double W = c.maxWidth, H = c.maxHeight;
  auto layoutChild = [dry](tk::RenderBox* child, const tk::BoxConstraints& cc) {
    if (dry) return child->getDryLayout(cc);
    child->layout(cc, true);
    return child->size;
  };
  Measure m;
  tk::RenderBox* text = leadsWithText_ && !children_.empty() ? children_.front() : nullptr;
  const size_t first = text ? 1 : 0;
  double sum = 0;
  tk::RenderBox* firstCounted = nullptr;
  tk::BoxConstraints firstCountedConstraints;
  for (size_t i = first; i < children_.size(); ++i) {
    tk::RenderBox* label = children_[i];
    const double remaining = W - sum;
    const bool last = i + 1 == children_.size();
    tk::BoxConstraints cc(0, tk::kInfinity, 0, H);
    // Earlier labels may already pass the width, and the maximum must not go negative.
    if (last) cc = tk::BoxConstraints(0, std::max(remaining, 0.0), 0, H);
    const tk::Size s = layoutChild(label, cc);
    bool counted = true;
    if (last) {
      // A label cut short still counts when the room is at least twice its height: at a height of
      // 18, 40 left keeps a label that wants 90, while 30 left drops it. The text below follows
      // the same rule.
      m.lastFits = remaining >= 2 * s.height || remaining >= label->getMaxIntrinsicWidth(tk::kInfinity);
      counted = m.lastFits;
    }
    if (counted) {
      sum += s.width + kGap;
      if (!firstCounted) {
        firstCounted = label;
        firstCountedConstraints = cc;
      }
    }
    m.height = std::max(m.height, s.height);
  }
  // The sum ends with a gap after the last counted label; with none counted it is 0, and the floor
  // keeps the width from becoming -4.
  const double labelWidth = std::max(sum - kGap, 0.0);
  m.contentWidth = labelWidth;
  if (text) {
    const double remaining = std::max(W - sum, 0.0);
    const tk::BoxConstraints cc(0, remaining, 0, H);
    const tk::Size s = layoutChild(text, cc);
    m.height = std::max(m.height, s.height);
    m.textShows = remaining >= 2 * s.height || remaining >= text->getMaxIntrinsicWidth(tk::kInfinity);
    if (m.textShows) {
      // The text, then a gap and the counted labels (sum holds each with its gap).
      m.contentWidth = s.width + sum;
      m.baselineChild = text;
      m.baselineConstraints = cc;
    }
  }
  // Without a shown text the first counted label gives the baseline, kept with the constraints it
  // was measured under so that a dry query can repeat them.
  if (!m.baselineChild && firstCounted) {
    m.baselineChild = firstCounted;
    m.baselineConstraints = firstCountedConstraints;
  }
  return m;
}

void RenderLabelLine::performLayout() {
  const tk::BoxConstraints& c = constraints();
  const Measure m = measure(c, false);
  size = c.constrain({m.contentWidth, m.height});
  // Labels before the last are not narrowed to the room left, so they can overrun: 60, 60 and 30
  // in a width of 100 drop the last and still need 124.
  needsClip_ = size.width < m.contentWidth;
  const tk::RenderBox* text = leadsWithText_ && !children_.empty() ? children_.front() : nullptr;
  const tk::RenderBox* lastLabel = children_.empty() || children_.back() == text ? nullptr : children_.back();
  bool changed = false;
  double x = 0;
  for (tk::RenderBox* child : children_) {
    auto* pd = child->parentDataAs<LabelLineParentData>();
    const bool shown = child == text ? m.textShows : child == lastLabel ? m.lastFits : true;
    changed |= pd->shown != shown;
    pd->shown = shown;
    // x runs from the start edge and is mirrored for right to left: in a line of 158, a text 40
    // wide lands at 118 and the label of 60 after it at 54.
    const double dx = direction_ == tk::TextDirection::rtl ? size.width - x - child->size.width : x;
    pd->offset = tk::Offset(dx, (size.height - child->size.height) / 2);
    if (shown) x += child->size.width + kGap;
  }
  // The semantics visit skips hidden children, so a change in what shows changes its outcome too.
  if (changed) markNeedsSemanticsUpdate();
}

tk::Size RenderLabelLine::computeDryLayout(const tk::BoxConstraints& c) {
  if (!dryCache_ || !(dryCache_->first == c)) dryCache_.emplace(c, measure(c, true));
  return c.constrain({dryCache_->second.contentWidth, dryCache_->second.height});
}

std::optional<double> RenderLabelLine::computeDryBaseline(const tk::BoxConstraints& c, tk::TextBaseline b) {
  // This call comes first because it fills dryCache_, which is read next. The centring below
  // matches performLayout: baseline 12 in a child 16 high on a line of 20 gives 14.
  const tk::Size s = computeDryLayout(c);
  const Measure& m = dryCache_->second;
  if (!m.baselineChild) return std::nullopt;
  const std::optional<double> base = m.baselineChild->getDryBaseline(m.baselineConstraints, b);
  if (!base) return std::nullopt;
  return *base + (s.height - m.baselineChild->getDryLayout(m.baselineConstraints).height) / 2;
}

// The first shown child decides, text before labels, as in measure; if it has no baseline, later
// ones are not asked.
std::optional<double> RenderLabelLine::computeDistanceToActualBaseline(tk::TextBaseline b) {
  for (tk::RenderBox* child : children_) {
    if (!isShown(child)) continue;
    const std::optional<double> base = child->getDistanceToBaseline(b, true);
    if (!base) return std::nullopt;
    return *base + childOffset(child).dy;
  }
  return std::nullopt;
}

// Zero, since the text and the last label can drop out and the rest can be clipped.
double RenderLabelLine::computeMinIntrinsicWidth(double) { return 0; }

double RenderLabelLine::computeMaxIntrinsicWidth(double height) {
  double sum = 0;
  for (tk::RenderBox* child : children_) sum += child->getMaxIntrinsicWidth(height);
  return std::max(sum + kGap * (double(children_.size()) - 1), 0.0);
}

double RenderLabelLine::computeMinIntrinsicHeight(double) {
  double h = 0;
  for (tk::RenderBox* child : children_) h = std::max(h, child->getMinIntrinsicHeight(tk::kInfinity));
  return h;
}

double RenderLabelLine::computeMaxIntrinsicHeight(double) {
  double h = 0;
  for (tk::RenderBox* child : children_) h = std::max(h, child->getMaxIntrinsicHeight(tk::kInfinity));
  return h;
}

void RenderLabelLine::paint(tk::PaintingContext& ctx, tk::Offset offset) {
  auto paintShown = [this](tk::PaintingContext& c, tk::Offset o) {
    for (tk::RenderBox* child : children_)
      if (isShown(child)) c.paintChild(child, o + childOffset(child));
  };
  if (needsClip_) {
    ctx.pushClipRect(needsCompositing(), offset, tk::Rect::fromOffsetSize({}, size), paintShown, tk::Clip::hardEdge,
                     &clipLayer_);
  } else {
    clipLayer_.set(nullptr);
    paintShown(ctx, offset);
  }
}

bool RenderLabelLine::hitTestChildren(tk::HitTestResult& r, tk::Offset position) {
  // Last child first, the reverse of painting, so that what lies on top gets the hit.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    tk::RenderBox* c = *it;
    if (!isShown(c)) continue;
    if (r.addWithPaintOffset(childOffset(c), position, [c](tk::HitTestResult& rr, tk::Offset p) { return c->hitTest(rr, p); }))
      return true;
  }
  return false;
}

void RenderLabelLine::visitChildrenForSemantics(const std::function<void(tk::RenderObject*)>& fn) const {
  for (tk::RenderBox* child : children_)
    if (isShown(child)) fn(child);
}

void RenderLabelLine::detach() {
  clipLayer_.set(nullptr);
  RenderContainerBox::detach();
}

// ---- plain text lines ----

std::unique_ptr<tk::RenderObject> PlainTextLines::createRenderObject(tk::BuildContext& ctx) const {
  auto r = std::make_unique<RenderPlainTextLines>();
  updateRenderObject(ctx, *r);
  return r;
}

void PlainTextLines::updateRenderObject(tk::BuildContext& ctx, tk::RenderObject& ro) const {
  auto& r = static_cast<RenderPlainTextLines&>(ro);
  const tk::TextStyle base = tk::DefaultTextStyle::of(ctx).style;
  std::vector<tk::TextSpan> spans;
  spans.reserve(lines.size());
  for (const PlainTextLine& l : lines) spans.emplace_back(l.text, l.style ? base.merge(*l.style) : base);
  // Direction and scaler go before the lines, since setLines builds new painters from the stored
  // values.
  r.setTextDirection(directionOf(ctx));
  r.setTextScaler(tk::MediaQuery::textScalerOf(ctx));
  r.setLines(spans);
}

void RenderPlainTextLines::setLines(const std::vector<tk::TextSpan>& spans) {
  // A changed count rebuilds all painters; with the same count only those whose span differs are
  // updated, and if none differs nothing is marked.
  if (spans.size() != painters_.size()) {
    painters_.clear();
    for (const tk::TextSpan& s : spans) {
      auto p = std::make_unique<tk::TextPainter>(s, tk::TextAlign::start, direction_);
      p->setTextScaler(scaler_);
      p->setMaxLines(1);
      p->setEllipsis(QStringLiteral("…"));
      p->setWidthBasis(tk::TextWidthBasis::parent);
      painters_.push_back(std::move(p));
    }
    markNeedsLayout();
    markNeedsSemanticsUpdate();
    return;
  }
  bool changed = false;
  for (size_t i = 0; i < spans.size(); ++i) {
    if (painters_[i]->text() == spans[i]) continue;
    painters_[i]->setText(spans[i]);
    changed = true;
  }
  if (changed) {
    markNeedsLayout();
    markNeedsSemanticsUpdate();
  }
}

void RenderPlainTextLines::setTextDirection(tk::TextDirection d) {
  if (d == direction_) return;
  direction_ = d;
  for (auto& p : painters_) p->setTextDirection(d);
  markNeedsLayout();
}

void RenderPlainTextLines::setTextScaler(tk::TextScaler s) {
  if (s == scaler_) return;
  scaler_ = s;
  for (auto& p : painters_) p->setTextScaler(s);
  markNeedsLayout();
}

tk::Size RenderPlainTextLines::layoutLines(double maxWidth) {
  double w = 0, h = 0;
  for (auto& p : painters_) {
    p->layout(0, maxWidth);
    w = std::max(w, p->width());
    h += p->height();
  }
  if (!painters_.empty()) h += spacing * double(painters_.size() - 1);
  return {w, std::max(h, 0.0)};
}

void RenderPlainTextLines::performLayout() {
  size = constraints().constrain(layoutLines(constraints().maxWidth));
}

tk::Size RenderPlainTextLines::computeDryLayout(const tk::BoxConstraints& c) { return c.constrain(layoutLines(c.maxWidth)); }

std::optional<double> RenderPlainTextLines::computeDryBaseline(const tk::BoxConstraints& c, tk::TextBaseline b) {
  if (painters_.empty()) return std::nullopt;
  layoutLines(c.maxWidth);
  return b == tk::TextBaseline::alphabetic ? painters_.front()->alphabeticBaseline() : painters_.front()->ideographicBaseline();
}

std::optional<double> RenderPlainTextLines::computeDistanceToActualBaseline(tk::TextBaseline b) {
  return computeDryBaseline(constraints(), b);
}

double RenderPlainTextLines::computeMinIntrinsicWidth(double) {
  layoutLines(tk::kInfinity);
  double w = 0;
  for (auto& p : painters_) w = std::max(w, p->minIntrinsicWidth());
  return w;
}

double RenderPlainTextLines::computeMaxIntrinsicWidth(double) { return layoutLines(tk::kInfinity).width; }
double RenderPlainTextLines::computeMinIntrinsicHeight(double width) { return layoutLines(width).height; }
double RenderPlainTextLines::computeMaxIntrinsicHeight(double width) { return layoutLines(width).height; }

void RenderPlainTextLines::paint(tk::PaintingContext& ctx, tk::Offset offset) {
  // A dry or intrinsic query since layout may have left the painters at another width, so they are
  // brought back to the real one.
  layoutLines(constraints().maxWidth);
  double y = 0;
  for (auto& p : painters_) {
    // Lines sit against the end edge: left to right, a line of 70 in a box of 100 starts at 30;
    // right to left, at 0.
    const double x = direction_ == tk::TextDirection::rtl ? 0 : size.width - p->width();
    p->paint(ctx.canvas(), offset + tk::Offset(x, y));
    y += p->height() + spacing;
  }
}

// Reads out the full texts, not their ellipsized form, one per line.
void RenderPlainTextLines::describeSemanticsConfiguration(tk::SemanticsConfiguration& c) const {
  QStringList texts;
  for (const auto& p : painters_) texts << p->text().toPlainText();
  c.label = texts.join(QLatin1Char('\n'));
}

}  // namespace ks::widgets
