/*
 * Turns a text span with embedded views into a laid-out, painted and tappable box. Text::build
 * resolves inherited defaults into a RichText, whose update pushes them through setters that
 * request a layout only on a real change. Layout first sizes the children, hands those sizes to
 * the painter as placeholders, lays the text out and then puts the children where the painter left
 * room. Painting and hit testing rely on the count of placed children from that layout. Dry and
 * intrinsic measurements use a separate painter wherever placeholder sizes are involved.
 */
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/text_painter.h"
#include "platform/toolkit/painting/text_scaler.h"
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/widget_span.h"
#include <QChar>
#include <QString>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tk {

void RenderParagraph::setRenderChildren(const std::vector<RenderObject*>& list) {
  std::vector<RenderBox*> next;
  for (auto* r : list)
    if (auto* b = dynamic_cast<RenderBox*>(r)) next.push_back(b);
  // The order counts in this comparison, because children are matched to placeholders by index: a
  // mere swap drops and adopts none but still needs a new layout.
  if (next == children_) return;
  for (auto* c : children_)
    if (std::find(next.begin(), next.end(), c) == next.end()) dropChild(c);
  children_ = next;
  for (auto* c : next)
    if (c->parent() != this) adoptChild(c);
  markNeedsLayout();
}

void RenderParagraph::removeRenderChild(RenderObject* c) {
  auto it = std::find(children_.begin(), children_.end(), c);
  if (it == children_.end()) return;
  children_.erase(it);
  dropChild(c);
  markNeedsLayout();
}

std::vector<PlaceholderDimensions> RenderParagraph::placeholderDimensions(double maxWidth, bool dry) {
  std::vector<PlaceholderDimensions> out;
  auto spans = span_.placeholders();
  BoxConstraints c{0, maxWidth, 0, kInfinity};
  for (size_t i = 0; i < children_.size() && i < spans.size(); ++i) {
    RenderBox* child = children_[i];
    auto* w = dynamic_cast<const WidgetSpan*>(spans[i]);
    TextBaseline kind = w ? w->baseline : TextBaseline::alphabetic;
    PlaceholderDimensions d;
    d.alignment = spans[i]->alignment;
    if (dry) {
      d.size = child->getDryLayout(c);
      if (d.alignment == PlaceholderAlignment::baseline) d.baselineOffset = child->getDryBaseline(c, kind);
    } else {
      child->layout(c, true);
      d.size = child->size;
      if (d.alignment == PlaceholderAlignment::baseline) d.baselineOffset = child->getDistanceToBaseline(kind, true);
    }
    out.push_back(d);
  }
  return out;
}

std::vector<PlaceholderDimensions> RenderParagraph::intrinsicPlaceholderDimensions(bool narrowest) {
  std::vector<PlaceholderDimensions> out;
  auto spans = span_.placeholders();
  for (size_t i = 0; i < children_.size() && i < spans.size(); ++i) {
    RenderBox* child = children_[i];
    double w = narrowest ? child->getMinIntrinsicWidth(kInfinity) : child->getMaxIntrinsicWidth(kInfinity);
    out.push_back({Size(w, child->getMaxIntrinsicHeight(w)), spans[i]->alignment, std::nullopt});
  }
  return out;
}

// Copies the settings from painter_ and the fields, so a new setting that affects measurement has
// to be copied here too.
TextPainter RenderParagraph::measuringPainter(std::vector<PlaceholderDimensions> dims) const {
  TextPainter p(span_, painter_.textAlign());
  p.setTextScaler(painter_.textScaler());
  p.setWidthBasis(painter_.widthBasis());
  p.setMaxLines(maxLines_);
  p.setEllipsis(overflow_ == TextOverflow::ellipsis ? QString(QChar(0x2026)) : QString());
  p.setPlaceholderDimensions(std::move(dims));
  return p;
}

void RenderParagraph::setText(const TextSpan& s) {
  if (s == span_) return;
  bool sameLayout = s.toPlainText() == span_.toPlainText();
  span_ = s;
  painter_.setText(s);
  std::function<bool(const TextSpan&)> taps = [&](const TextSpan& t) {
    if (t.onTap) return true;
    for (auto& c : t.children) if (taps(c)) return true;
    return false;
  };
  // Cached so that handleEvent can leave at once for text without links.
  hasTaps_ = taps(s);
  (void)sameLayout;
  markNeedsLayout();
  markNeedsSemanticsUpdate();
}

void RenderParagraph::setTextAlign(TextAlign a) {
  if (a == painter_.textAlign()) return;
  painter_.setTextAlign(a);
  markNeedsLayout();
}
void RenderParagraph::setMaxLines(std::optional<int> n) {
  if (n == maxLines_) return;
  maxLines_ = n;
  painter_.setMaxLines(n);
  markNeedsLayout();
}

void RenderParagraph::setOverflow(TextOverflow o) {
  if (o == overflow_) return;
  overflow_ = o;
  painter_.setEllipsis(o == TextOverflow::ellipsis ? QString(QChar(0x2026)) : QString());
  markNeedsLayout();
}

void RenderParagraph::setSoftWrap(bool w) {
  if (w == softWrap_) return;
  softWrap_ = w;
  markNeedsLayout();
}

void RenderParagraph::setTextScaler(TextScaler s) {
  if (s == painter_.textScaler()) return;
  painter_.setTextScaler(s);
  markNeedsLayout();
}

void RenderParagraph::setWidthBasis(TextWidthBasis b) {
  if (b == painter_.widthBasis()) return;
  painter_.setWidthBasis(b);
  markNeedsLayout();
}
void RenderParagraph::layoutText(double minW, double maxW) {
  // An ellipsis needs a finite width to cut at, so it overrides a disabled soft wrap. Otherwise,
  // without wrapping, the width is unbounded: a 250-wide line under a maximum of 100 stays 250
  // wide, and performLayout then reports it as overflow.
  bool wrap = softWrap_ || overflow_ == TextOverflow::ellipsis;
  painter_.layout(minW, wrap ? maxW : kInfinity);
}

void RenderParagraph::performLayout() {
  // The painter must know the placeholder sizes before it breaks lines, so the children are laid
  // out first.
  painter_.setPlaceholderDimensions(placeholderDimensions(constraints().maxWidth, false));
  layoutText(constraints().minWidth, constraints().maxWidth);
  Size ts = painter_.size();
  size = constraints().constrain(ts);
  // The 0.01 tolerance absorbs rounding: text 100.005 wide in a 100-wide box does not overflow.
  // Lines dropped by the limit count even when what remains fits.
  overflowed_ = ts.width > size.width + 0.01 || ts.height > size.height + 0.01 || painter_.didExceedMaxLines();
  std::vector<TextBox> boxes = painter_.inlinePlaceholderBoxes();
  // With three children and two boxes from the painter, only the first two get offsets; paint and
  // hit testing stop at the same count.
  placedChildren_ = std::min(boxes.size(), children_.size());
  for (size_t i = 0; i < placedChildren_; ++i) setChildOffset(children_[i], boxes[i].rect.topLeft());
}

Size RenderParagraph::computeDryLayout(const BoxConstraints& c) {
  // Works on a throwaway painter with dry child sizes, so painter_ keeps its current layout. The
  // wrap rule must match layoutText, or the dry size would differ from the real one.
  TextPainter p = measuringPainter(placeholderDimensions(c.maxWidth, true));
  bool wrap = softWrap_ || overflow_ == TextOverflow::ellipsis;
  p.layout(c.minWidth, wrap ? c.maxWidth : kInfinity);
  return c.constrain(p.size());
}

double RenderParagraph::computeMinIntrinsicWidth(double) {
  if (children_.empty()) return painter_.minIntrinsicWidth();
  return measuringPainter(intrinsicPlaceholderDimensions(true)).minIntrinsicWidth();
}

double RenderParagraph::computeMaxIntrinsicWidth(double) {
  if (children_.empty()) return painter_.maxIntrinsicWidth();
  return measuringPainter(intrinsicPlaceholderDimensions(false)).maxIntrinsicWidth();
}

double RenderParagraph::computeMinIntrinsicHeight(double w) {
  TextPainter p = measuringPainter(placeholderDimensions(w, true));
  p.layout(0, w);
  return p.height();
}

double RenderParagraph::computeMaxIntrinsicHeight(double w) { return computeMinIntrinsicHeight(w); }
std::optional<double> RenderParagraph::computeDistanceToActualBaseline(TextBaseline b) {
  // Lays out again with the box's own constraints so that the baseline belongs to the current
  // layout width.
  layoutText(constraints().minWidth, constraints().maxWidth);
  return b == TextBaseline::alphabetic ? painter_.alphabeticBaseline() : painter_.ideographicBaseline();
}

void RenderParagraph::paint(PaintingContext& ctx, Offset offset) {
  Canvas& c = ctx.canvas();
  if (overflowed_ && overflow_ == TextOverflow::clip) {
    c.save();
    c.clipRect(Rect::fromOffsetSize(offset, size), false);
    painter_.paint(c, offset);
    c.restore();
  } else if (overflowed_ && overflow_ == TextOverflow::fade) {
    // The layer confines the dstIn blend to this text; drawn straight on the canvas it would also
    // erase what lies beneath.
    c.saveLayer(Rect::fromOffsetSize(offset, size), Paint());
    painter_.paint(c, offset);
    Paint fade;
    double w = size.width;
    // dstIn keeps the destination in proportion to the gradient's alpha: in a 200-wide box the
    // text fades from full at 160 to nothing at 200.
    fade.shader = Gradient::linear(offset + Offset(w * 0.8, 0), offset + Offset(w, 0), {colors::black, colors::transparent});
    fade.blendMode = BlendMode::dstIn;
    c.drawRect(Rect::fromOffsetSize(offset, size), fade);
    c.restore();
  } else {
    painter_.paint(c, offset);
  }
  for (size_t i = 0; i < placedChildren_; ++i) ctx.paintChild(children_[i], offset + childOffset(children_[i]));
}

bool RenderParagraph::hitTestChildren(HitTestResult& r, Offset position) {
  // Goes backwards so that the child painted last is hit first; comparing before decrementing
  // keeps the unsigned index valid in the body, even with no children.
  for (size_t i = placedChildren_; i-- > 0;) {
    RenderBox* c = children_[i];
    if (r.addWithPaintOffset(childOffset(c), position, [c](HitTestResult& rr, Offset p) { return c->hitTest(rr, p); })) return true;
  }
  return false;
}

bool RenderParagraph::hitTestSelf(Offset) { return true; }
void RenderParagraph::handleEvent(const PointerEvent& e, const HitTestEntry&) {
  if (!hasTaps_ || e.type != PointerEventType::up) return;
  int pos = painter_.getPositionForOffset(e.localPosition).offset;
  // Find the span covering the position.
  int at = 0;
  // Walks the spans in text order with `at` as the start of the current one. For "Hello " followed
  // by a child "link", at is 6 at the child, so position 7 falls in 6 to 9 and fires its onTap. A
  // handler covers only its own span's text, not that of its children, and the first match ends
  // the walk.
  std::function<bool(const TextSpan&)> find = [&](const TextSpan& s) {
    if (s.placeholder) {
      ++at;  // one character; its view takes its own taps
      return false;
    }
    int len = int(s.text.size());
    if (pos >= at && pos < at + len && s.onTap) {
      s.onTap();
      return true;
    }
    at += len;
    for (auto& c : s.children)
      if (find(c)) return true;
    return false;
  };
  find(span_);
}

void RenderParagraph::describeSemanticsConfiguration(SemanticsConfiguration& c) const {
  // U+FFFC stands for a placeholder in plain text and would mean nothing when read out, so it is
  // removed; an explicit label is used unchanged.
  c.label = span_.semanticsLabel.isEmpty() ? span_.toPlainText().remove(QChar(0xFFFC)) : span_.semanticsLabel;
}

QString RenderParagraph::describe() const { return RenderBox::describe() + " \"" + span_.toPlainText().left(40) + "\""; }
Views RichText::childViews() const {
  Views out;
  for (auto* p : text.placeholders()) {
    auto* w = dynamic_cast<const WidgetSpan*>(p);
    // An empty box stands in where there is no view, keeping one child per placeholder so that the
    // indices still match.
    out.push_back(w && w->child ? w->child : ViewPtr(SizedBox::shrink()));
  }
  return out;
}

std::unique_ptr<RenderObject> RichText::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderParagraph>();
  updateRenderObject(c, *r);
  return r;
}

void RichText::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderParagraph&>(ro);
  r.setText(text);
  r.setTextAlign(textAlign);
  r.setSoftWrap(softWrap);
  r.setOverflow(overflow);
  r.setMaxLines(maxLines);
  r.setTextScaler(textScaler);
  r.setWidthBasis(widthBasis);
}

ViewPtr Text::build(BuildContext& ctx) const {
  auto& d = DefaultTextStyle::of(ctx);
  TextSpan s = span ? *span : TextSpan(data);
  // Merged from general to specific: inherited style, then this view's, then the span's own.
  s.style = d.style.merge(style).merge(s.style);
  auto r = mk<RichText>(std::move(s));
  r->textAlign = textAlign.value_or(d.textAlign);
  r->softWrap = softWrap.value_or(d.softWrap);
  r->overflow = overflow.value_or(d.overflow);
  r->maxLines = maxLines ? maxLines : d.maxLines;
  r->textScaler = textScaler.value_or(MediaQuery::textScalerOf(ctx));
  r->widthBasis = widthBasis;
  return r;
}

}  // namespace tk
