#pragma once
// The one-line title of list cards with an optional type chip and an expiry chip; the expiry
// chip is dropped when the row is too narrow, and chips never change the line's height.
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/widgets/element.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace ks::widgets {

class ChipTitle : public tk::StatelessView {
 public:
  explicit ChipTitle(QString text) : text(std::move(text)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  // Whether the expiry chip fits a row `width` wide: the title keeps its full width, or at least
  // half the row when it is longer.
  bool fitsExpire(tk::BuildContext& ctx, double width) const;
  QString text;
  std::optional<QString> chip;
  std::optional<QDateTime> expire;
  std::optional<tk::TextStyle> style;
};

}  // namespace ks::widgets
