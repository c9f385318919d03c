/*
 * Encodes the view's text on build and wraps the result in a painted white card, or falls back to
 * plain selectable text when the encoder returns null. The painter and build share one matrix
 * through a shared pointer, so painting only reads modules and never encodes again.
 */
#include "verdane/widgets/qr_code_view.h"

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/aspect_ratio.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/shape_decorated_box.h"
#include "tessel_ui/overlays/selectable.h"
#include "tessel_ui/surfaces/shape.h"

#include <QPainterPath>

namespace ks::widgets {

namespace {

// Paints the dark modules in one black fill; shares the matrix with the view's build.
class QrPainter : public tk::CustomPainter {
 public:
  explicit QrPainter(QrMatrixPtr m) : matrix_(std::move(m)) {}
  void paint(tk::Canvas& c, tk::Size size) override {
    const int n = matrix_->size();
    // The divisor adds four modules of margin on both sides. For a 21-module code in a 290 x 290
    // box, edge is 290 / 29 = 10 and left and top are 40.
    const double edge = std::min(size.width, size.height) / (n + 8);
    const double left = (size.width - edge * n) / 2, top = (size.height - edge * n) / 2;
    QPainterPath path;
    for (int r = 0; r < n; ++r)
      for (int col = 0; col < n; ++col)
        if (matrix_->isDark(r, col)) path.addRect(left + col * edge, top + r * edge, edge, edge);
    path.setFillRule(Qt::WindingFill);
    c.drawPath(path, tk::Paint::fill(tk::colors::black));
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    // Compares pointers, not modules. A rebuild encodes anew, so it repaints even when the data is
    // the same.
    return static_cast<const QrPainter&>(old).matrix_ != matrix_;
  }

 private:
  QrMatrixPtr matrix_;
};

}  // namespace

tk::ViewPtr QrCodeView::build(tk::BuildContext&) const {
  QrMatrixPtr matrix = QrMatrix::encode(data);
  if (!matrix) {
    auto text = tk::mk<tessel::SelectableText>(data);
    text->textAlign = tk::TextAlign::center;
    return tk::mk<tk::Center>(text);
  }
  tk::ShapeDecoration card;
  card.color = tk::colors::white;
  card.shape = tessel::AppShape::all(16);
  tk::SemanticsConfiguration semantics;
  semantics.isImage = true;
  semantics.label = data;
  auto code = tk::mk<tk::CustomPaint>(std::make_shared<QrPainter>(std::move(matrix)));
  auto square = tk::mk<tk::AspectRatio>(1.0, tk::mk<tk::Semantics>(std::move(semantics), tk::mk<tk::ShapeDecoratedBox>(card, code)));
  return tk::mk<tk::ConstrainedBox>(tk::BoxConstraints{0, size, 0, tk::kInfinity}, std::move(square));
}

}  // namespace ks::widgets
