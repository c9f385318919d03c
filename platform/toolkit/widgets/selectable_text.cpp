/*
 * Gives a paragraph its share of a selection that may span several paragraphs. The view's build
 * passes the nearest registrar down to a render object, which registers itself while attached. The
 * registrar then calls selectBetween or selectAll, which turn global points into the range start_
 * to end_, and paint fills that range's boxes before drawing the text over them. Points that
 * arrive before layout wait in pending_.
 */
#include "platform/toolkit/widgets/selectable_text.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/text_position.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/widgets/media_query.h"
#include <algorithm>
#include <utility>

namespace tk {

RenderSelectableParagraph::~RenderSelectableParagraph() {
  if (registrar_ && attached()) registrar_->remove(this);
}

void RenderSelectableParagraph::setRegistrar(SelectionRegistrar* r) {
  if (r == registrar_) return;
  if (registrar_ && attached()) registrar_->remove(this);
  registrar_ = r;
  if (registrar_ && attached()) registrar_->add(this);
}

void RenderSelectableParagraph::attach(PipelineOwner* o) {
  // The base attaches first because add() reapplies the current selection at once, and
  // selectBetween looks at attached().
  RenderParagraph::attach(o);
  if (registrar_) registrar_->add(this);
}

void RenderSelectableParagraph::detach() {
  if (registrar_) registrar_->remove(this);
  RenderParagraph::detach();
}

std::optional<Rect> RenderSelectableParagraph::selectableGlobalRect() const {
  if (!attached()) return std::nullopt;
  return Rect::fromOffsetSize(localToGlobal({0, 0}), size);
}

int RenderSelectableParagraph::positionFor(Offset global) {
  Offset local = globalToLocal(global);
  int length = int(text().toPlainText().size());
  // Above the paragraph is its start, below its end; beside it, the nearest line's edge.
  if (local.dy < 0) return 0;
  if (local.dy >= size.height) return length;
  return std::clamp(painter().getPositionForOffset(local).offset, 0, length);
}

void RenderSelectableParagraph::setRange(int s, int e) {
  // Dragging backwards inside one paragraph gives the later position first: 9 and 4 are stored as
  // 4 to 9.
  if (s > e) std::swap(s, e);
  if (s == start_ && e == end_) return;
  start_ = s;
  end_ = e;
  markNeedsPaint();
}

void RenderSelectableParagraph::selectBetween(std::optional<std::pair<Offset, Offset>> edges) {
  all_ = false;
  pending_.reset();
  if (!edges) {
    setRange(0, 0);
  } else if (!hasSize() || !attached()) {
    // Not laid out yet (a row that just scrolled in): placed at the next paint.
    pending_ = edges;
    markNeedsPaint();
  } else {
    // Each paragraph gets the same two points. One lying wholly between them gets 0 and its
    // length, so all of it is selected; one above both gets its length twice and one below both
    // gets 0 twice, which are empty ranges.
    setRange(positionFor(edges->first), positionFor(edges->second));
  }
}

void RenderSelectableParagraph::selectAll() {
  all_ = true;
  pending_.reset();
  setRange(0, int(text().toPlainText().size()));
}

void RenderSelectableParagraph::performLayout() {
  RenderParagraph::performLayout();
  // New text may be shorter; the range stays in it.
  int length = int(text().toPlainText().size());
  // Select-all follows the new text, so it also covers text that grew. Otherwise the ends are
  // clamped: with 4 to 9 selected, a new length of 6 leaves 4 to 6, and a length of 3 leaves the
  // empty range 3 to 3.
  if (all_) setRange(0, length);
  else setRange(std::min(start_, length), std::min(end_, length));
}

QString RenderSelectableParagraph::selectedText() const {
  if (start_ == end_) return {};
  return text().toPlainText().mid(start_, end_ - start_);
}

void RenderSelectableParagraph::paint(PaintingContext& ctx, Offset offset) {
  // The exchange empties pending_, so the points are converted once. The range is written
  // directly, since setRange would mark paint again in the middle of painting.
  if (auto e = std::exchange(pending_, std::nullopt)) {
    int a = positionFor(e->first), b = positionFor(e->second);
    start_ = std::min(a, b);
    end_ = std::max(a, b);
  }
  if (start_ != end_) {
    Paint p;
    p.color = highlight_;
    for (const TextBox& b : painter().getBoxesForRange(start_, end_))
      ctx.canvas().drawRect(b.rect.shift(offset), p);
  }
  RenderParagraph::paint(ctx, offset);
}

namespace {
class SelectableRichText : public RichText {
 public:
  SelectableRichText(TextSpan s, SelectionRegistrar* r, std::optional<Color> c)
      : RichText(std::move(s)), registrar(r), highlight(c) {}
  SelectionRegistrar* registrar;
  std::optional<Color> highlight;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& c) const override {
    auto r = std::make_unique<RenderSelectableParagraph>();
    updateRenderObject(c, *r);
    return r;
  }
  void updateRenderObject(BuildContext& c, RenderObject& ro) const override {
    RichText::updateRenderObject(c, ro);
    auto& r = static_cast<RenderSelectableParagraph&>(ro);
    r.setRegistrar(registrar);
    if (highlight) r.setHighlightColor(*highlight);
  }
};
}  // namespace

ViewPtr SelectableText::build(BuildContext& ctx) const {
  auto& d = DefaultTextStyle::of(ctx);
  TextSpan s = span ? *span : TextSpan(data);
  s.style = d.style.merge(s.style.merge(style));
  // Outside a selection area maybeOf gives null, and the paragraph then registers nowhere.
  auto r = mk<SelectableRichText>(std::move(s), SelectionRegistrarScope::maybeOf(ctx), highlightColor);
  r->textAlign = d.textAlign;
  r->softWrap = d.softWrap;
  r->overflow = d.overflow;
  r->maxLines = d.maxLines;
  r->textScaler = MediaQuery::textScalerOf(ctx);
  return r;
}

}  // namespace tk
