#pragma once
// The kit's small labelled pills: Chip (a pressable keyword with a close mark), TonalChip (a tiny
// coloured tag centred on its capitals), ExpireChip (an expiry date in `primary`, or in `error`
// once passed), and the widths lists reserve for them before building.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/painting/shape_border.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/padding.h"
#include "tessel_ui/theme/color_scheme.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace tessel {

// The width of `text` in the chips' caption style, measured by the context's Measure.
double chipLabelWidth(tk::BuildContext& ctx, const QString& text);

// A 36 px pill card with the label (ellipsized) and a close mark; the whole chip is one press target.
class Chip : public tk::StatelessView {
 public:
  Chip(QString label, tk::Fn<void()> onPressed) : label(std::move(label)), onPressed(std::move(onPressed)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString label;
  tk::Fn<void()> onPressed;
};

// A tag in `textColor` on `backgroundColor` (radius 8); with a callback it shows ink on press.
class TonalChip : public tk::StatelessView {
 public:
  TonalChip(QString label, Color backgroundColor, Color textColor)
      : label(std::move(label)), backgroundColor(backgroundColor), textColor(textColor) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  // chipLabelWidth of the label plus its padding, 6 on each side.
  static double widthOf(tk::BuildContext& ctx, const QString& label);
  QString label;
  Color backgroundColor, textColor;
  tk::Fn<void()> onPressed;
};

// The local date as YYYY-MM-DD on a pale pill; the application passes its localized expiry label
// as the tooltip.
class ExpireChip : public tk::StatelessView {
 public:
  ExpireChip(QDateTime date, QString tooltip) : date(std::move(date)), tooltip(std::move(tooltip)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  // chipLabelWidth of the shown date plus its padding, 8 on each side.
  static double widthOf(tk::BuildContext& ctx, const QDateTime& date);
  static QString textOf(const QDateTime& date);
  QDateTime date;
  QString tooltip;
};

// Lays its child out inside `padding` and moves it so that its baseline sits at
// (height + capHeight) / 2 of the child's own height, which centres a capital letter; with a
// decoration it paints it over its whole box behind the child (a tag that is not pressable is
// this one box around its text) and is hit where the shape covers.
class RenderCapCentered : public tk::RenderPadding {
 public:
  void setCapHeight(double v);
  double capHeight() const { return capHeight_; }
  void setDecoration(const std::optional<tk::ShapeDecoration>& d);
  void performLayout() override;
  std::optional<double> computeDistanceToActualBaseline(tk::TextBaseline b) override;
  std::optional<double> computeDryBaseline(const tk::BoxConstraints& c, tk::TextBaseline b) override;
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override;
  bool hitTestSelf(tk::Offset position) override;

 private:
  double shiftFor(tk::Size size, std::optional<double> baseline) const;
  double capHeight_ = 0;
  std::optional<tk::ShapeDecoration> decoration_;
};

}  // namespace tessel
