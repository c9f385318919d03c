#pragma once
// Text: the paragraph box, rich text and text in the inherited style.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/text_painter.h"
#include "platform/toolkit/painting/text_scaler.h"
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tk {

class HitTestResult;
struct HitTestEntry;
class PaintingContext;
struct PointerEvent;
struct SemanticsConfiguration;

// Lays out and paints a text span within its constraints (ellipsis, line limit, wrapping), hits
// links in it and describes it for accessibility. Its children fill the span's placeholders in
// text order (their elements own them); one cut off by the line limit is not painted.
class RenderParagraph : public RenderBox {
 public:
  RenderParagraph() = default;
  const std::vector<RenderBox*>& placeholderChildren() const { return children_; }
  void setRenderChildren(const std::vector<RenderObject*>& c) override;
  void removeRenderChild(RenderObject* c) override;
  void visitChildren(const std::function<void(RenderObject*)>& fn) const override {
    for (auto* c : children_) fn(c);
  }
  bool hitTestChildren(HitTestResult& r, Offset position) override;
  void setText(const TextSpan& s);
  void setTextAlign(TextAlign a);
  void setMaxLines(std::optional<int> n);
  void setOverflow(TextOverflow o);
  void setSoftWrap(bool w);
  void setTextScaler(TextScaler s);
  void setWidthBasis(TextWidthBasis b);
  void setSelectionColor(std::optional<Color> c) { if (c == selectionColor_) return; selectionColor_ = c; markNeedsPaint(); }
  const TextSpan& text() const { return span_; }
  TextPainter& painter() { return painter_; }
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override;
  double computeMinIntrinsicWidth(double) override;
  double computeMaxIntrinsicWidth(double) override;
  double computeMinIntrinsicHeight(double w) override;
  double computeMaxIntrinsicHeight(double w) override;
  std::optional<double> computeDistanceToActualBaseline(TextBaseline b) override;
  void paint(PaintingContext& ctx, Offset offset) override;
  bool hitTestSelf(Offset) override;
  void handleEvent(const PointerEvent& e, const HitTestEntry& entry) override;
  bool didOverflow() const { return overflowed_; }
  QString describe() const override;
  bool hasSemantics() const override { return true; }
  void describeSemanticsConfiguration(SemanticsConfiguration& c) const override;

 private:
  void layoutText(double minW, double maxW);
  // Lays the children out within `maxWidth` (or measures them when `dry`) into placeholder sizes.
  std::vector<PlaceholderDimensions> placeholderDimensions(double maxWidth, bool dry);
  // Placeholder sizes for an intrinsic width: each child at its narrowest or preferred width.
  std::vector<PlaceholderDimensions> intrinsicPlaceholderDimensions(bool narrowest);
  // A painter like ours over the same span, for measuring without touching our layout.
  TextPainter measuringPainter(std::vector<PlaceholderDimensions> dims) const;
  std::vector<RenderBox*> children_;
  size_t placedChildren_ = 0;
  TextSpan span_;
  TextPainter painter_;
  TextOverflow overflow_ = TextOverflow::clip;
  bool softWrap_ = true;
  bool overflowed_ = false;
  bool hasTaps_ = false;
  std::optional<int> maxLines_;
  std::optional<Color> selectionColor_;
};

// Shows a text span (RenderParagraph); the views of its widget spans are its children.
class RichText : public RenderObjectView {
 public:
  explicit RichText(TextSpan s) : text(std::move(s)) {}
  Views childViews() const override;
  TextSpan text;
  TextAlign textAlign = TextAlign::start;
  bool softWrap = true;
  TextOverflow overflow = TextOverflow::clip;
  std::optional<int> maxLines;
  TextScaler textScaler;
  TextWidthBasis widthBasis = TextWidthBasis::parent;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// Text in the inherited default style, scaled by the media's text scaler.
class Text : public StatelessView {
 public:
  explicit Text(QString data, TextStyle style = {}) : data(std::move(data)), style(std::move(style)) {}
  static std::shared_ptr<Text> rich(TextSpan span) {
    auto t = std::make_shared<Text>(QString());
    t->span = std::move(span);
    return t;
  }
  QString data;
  std::optional<TextSpan> span;
  TextStyle style;
  std::optional<TextAlign> textAlign;
  std::optional<bool> softWrap;
  std::optional<TextOverflow> overflow;
  std::optional<int> maxLines;
  std::optional<TextScaler> textScaler;
  TextWidthBasis widthBasis = TextWidthBasis::parent;
  QString semanticsLabel;
  ViewPtr build(BuildContext& ctx) const override;
};

}  // namespace tk
