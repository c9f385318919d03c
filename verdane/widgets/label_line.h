#pragma once
// Two small layouts of the inspector's rows with their own measuring: the label line (a leading
// text and a run of label chips on one line that never wraps: labels keep their width, the text
// takes what is left, the last label and then the text drop out when too little room is left)
// and the plain text lines (single-line texts stacked against the end edge, the traffic column).
#include "platform/toolkit/painting/text_painter.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/rendering/container_box.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/widgets/element.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace ks::widgets {

// One line of an optional text (ellipsized, surrounding style) and label chips, 4 apart; 4 of
// space above when `spaceAbove` and there are labels (the line under a row's title).
class RecordLabelLine : public tk::StatelessView {
 public:
  RecordLabelLine(QString text, tk::Views labels, bool spaceAbove = false)
      : text(std::move(text)), labels(std::move(labels)), spaceAbove(spaceAbove) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString text;
  tk::Views labels;
  bool spaceAbove;
};

// The label line's slot on each child: where it sits and whether this pass shows it.
struct LabelLineParentData : tk::BoxParentData {
  bool shown = true;
};

// Lays out the label line's children (the text first when `leadsWithText`, then the labels);
// hidden children are laid out but not painted, hit or reported to semantics.
class RenderLabelLine : public tk::RenderContainerBox {
 public:
  bool leadsWithText() const { return leadsWithText_; }
  void setLeadsWithText(bool v);
  tk::TextDirection textDirection() const { return direction_; }
  void setTextDirection(tk::TextDirection d);
  // Whether the last layout clipped its content (content wider than the box).
  bool needsClip() const { return needsClip_; }
  // A child's shown flag of the last layout.
  static bool isShown(const tk::RenderBox* child);

  void markNeedsLayout() override;
  void performLayout() override;
  tk::Size computeDryLayout(const tk::BoxConstraints& c) override;
  std::optional<double> computeDryBaseline(const tk::BoxConstraints& c, tk::TextBaseline b) override;
  std::optional<double> computeDistanceToActualBaseline(tk::TextBaseline b) override;
  double computeMinIntrinsicWidth(double height) override;
  double computeMaxIntrinsicWidth(double height) override;
  double computeMinIntrinsicHeight(double width) override;
  double computeMaxIntrinsicHeight(double width) override;
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override;
  bool hitTestChildren(tk::HitTestResult& r, tk::Offset position) override;
  void visitChildrenForSemantics(const std::function<void(tk::RenderObject*)>& fn) const override;
  void detach() override;
  ~RenderLabelLine() override;

 protected:
  void setupParentData(tk::RenderObject* child) override;

 private:
  struct Measure {
    double height = 0, contentWidth = 0;
    bool lastFits = false, textShows = false;
    tk::RenderBox* baselineChild = nullptr;
    tk::BoxConstraints baselineConstraints;
  };
  Measure measure(const tk::BoxConstraints& c, bool dry);
  bool leadsWithText_ = false;
  tk::TextDirection direction_ = tk::TextDirection::ltr;
  bool needsClip_ = false;
  tk::LayerHandle<tk::ClipPathLayer> clipLayer_;
  std::optional<std::pair<tk::BoxConstraints, Measure>> dryCache_;
};

// The label line's render view: `children` are the text (when leadsWithText) then the labels.
class LabelLineBox : public tk::MultiChildRenderObjectView {
 public:
  LabelLineBox(tk::Views children, bool leadsWithText)
      : MultiChildRenderObjectView(std::move(children)), leadsWithText(leadsWithText) {}
  bool leadsWithText;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& ctx) const override;
  void updateRenderObject(tk::BuildContext& ctx, tk::RenderObject& r) const override;
};

// One line of PlainTextLines: its own style (merged over the surrounding one) and text.
struct PlainTextLine {
  std::optional<tk::TextStyle> style;
  QString text;
  bool operator==(const PlainTextLine&) const = default;
};

// A column of single-line texts, each against the end edge, 2 apart, cut with "…".
class PlainTextLines : public tk::LeafRenderObjectView {
 public:
  explicit PlainTextLines(std::vector<PlainTextLine> lines) : lines(std::move(lines)) {}
  std::vector<PlainTextLine> lines;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& ctx) const override;
  void updateRenderObject(tk::BuildContext& ctx, tk::RenderObject& r) const override;
};

// Owns one text painter per line; reuses them while the line count stays and re-sets only the
// spans that changed.
class RenderPlainTextLines : public tk::RenderBox {
 public:
  static constexpr double spacing = 2;
  // The lines' spans, already merged with the surrounding style.
  void setLines(const std::vector<tk::TextSpan>& spans);
  void setTextDirection(tk::TextDirection d);
  void setTextScaler(tk::TextScaler s);
  int painterCount() const { return int(painters_.size()); }
  const tk::TextPainter* painterAt(int i) const { return painters_[size_t(i)].get(); }

  void performLayout() override;
  tk::Size computeDryLayout(const tk::BoxConstraints& c) override;
  std::optional<double> computeDryBaseline(const tk::BoxConstraints& c, tk::TextBaseline b) override;
  std::optional<double> computeDistanceToActualBaseline(tk::TextBaseline b) override;
  double computeMinIntrinsicWidth(double height) override;
  double computeMaxIntrinsicWidth(double height) override;
  double computeMinIntrinsicHeight(double width) override;
  double computeMaxIntrinsicHeight(double width) override;
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override;
  bool hasSemantics() const override { return !painters_.empty(); }
  void describeSemanticsConfiguration(tk::SemanticsConfiguration& c) const override;

 private:
  tk::Size layoutLines(double maxWidth);
  std::vector<std::unique_ptr<tk::TextPainter>> painters_;
  tk::TextDirection direction_ = tk::TextDirection::ltr;
  tk::TextScaler scaler_;
};

}  // namespace ks::widgets
