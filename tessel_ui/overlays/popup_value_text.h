#pragma once
// The value of a popup choice beside its chevron: a new value blurs and fades the old one out
// while it fades in sharp, and the width follows; at once under reduced motion.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/widgets/element.h"

#include <QString>
#include <optional>

namespace tessel {

class PopupValueText : public tk::StatelessView {
 public:
  PopupValueText(QString value, tk::Alignment alignment = tk::Alignment::centerRight()) : value(std::move(value)), alignment(alignment) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString value;
  tk::Alignment alignment;
};

// A text that shows a long-press tooltip of its whole content only while it is cut off.
class TooltipLabel : public tk::StatelessView {
 public:
  explicit TooltipLabel(QString text, int maxLines = 1) : text(std::move(text)), maxLines(maxLines) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString text;
  std::optional<tk::TextStyle> style;
  int maxLines;
};

}  // namespace tessel
