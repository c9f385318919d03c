#pragma once
// A paragraph that takes part in the selection of the enclosing selection area.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/selection_container.h"
#include "platform/toolkit/widgets/text.h"
#include <QString>
#include <optional>
#include <utility>

namespace tk {

// A paragraph box that registers with a selection registrar while attached and paints its part
// of the selection under the text. The registrar is not owned and must outlive it.
class RenderSelectableParagraph : public RenderParagraph, public Selectable {
 public:
  ~RenderSelectableParagraph() override;
  SelectionRegistrar* registrar() const { return registrar_; }
  // Moves the registration (while attached).
  void setRegistrar(SelectionRegistrar* r);
  Color highlightColor() const { return highlight_; }
  // Marks paint when the colour changes.
  void setHighlightColor(Color c) { if (c == highlight_) return; highlight_ = c; markNeedsPaint(); }
  // The selected range in UTF-16 units (empty: none).
  std::pair<int, int> selection() const { return {start_, end_}; }
  void attach(PipelineOwner* o) override;
  void detach() override;
  void performLayout() override;
  void paint(PaintingContext& ctx, Offset offset) override;

  std::optional<Rect> selectableGlobalRect() const override;
  void selectBetween(std::optional<std::pair<Offset, Offset>> edges) override;
  void selectAll() override;
  QString selectedText() const override;

 private:
  int positionFor(Offset global);
  void setRange(int s, int e);
  SelectionRegistrar* registrar_ = nullptr;
  Color highlight_{0.4, 0.2, 0.45, 0.95};
  std::optional<std::pair<Offset, Offset>> pending_;
  bool all_ = false;
  int start_ = 0, end_ = 0;
};

// Text in the inherited style (as `Text`) that the enclosing SelectionArea can select.
class SelectableText : public StatelessView {
 public:
  explicit SelectableText(QString data, TextStyle style = {}) : data(std::move(data)), style(std::move(style)) {}
  // Styled text; `data` is then unused.
  explicit SelectableText(TextSpan span) : span(std::move(span)) {}
  QString data;
  std::optional<TextSpan> span;
  TextStyle style;
  std::optional<Color> highlightColor;
  ViewPtr build(BuildContext& ctx) const override;
};

}  // namespace tk
