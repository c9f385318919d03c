#pragma once
// The square badges at the leading edge of traffic rows and detail headers: the plain inset well
// with a short text, the label well (an HTTP method, a DNS record type) and the app well of a
// connection (its app's icon or a letter, with a green dot while the connection is live).
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/core_records.h"

#include <QString>

namespace ks::features {

// The corner radius of a well of `size`: the largest of 28, 24, 20, 16, 8, 4 not above size / 3,
// else 0.
double wellCornerStep(double size);

// A square of `size` on the inset surface, rounded by the corner step, with `text` on one line in
// `style` recoloured on-surface-variant, scaled down to fit (never up), centred.
class InsetWell : public tk::StatelessView {
 public:
  InsetWell(double size, QString text, tk::TextStyle style, tk::EdgeInsets padding = {})
      : size(size), text(std::move(text)), style(std::move(style)), padding(padding) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  double size;
  QString text;
  tk::TextStyle style;
  tk::EdgeInsets padding;
};

// A short code in an inset well, monospace and emphasized, sized by its length and the well.
class LabelWell : public tk::StatelessView {
 public:
  LabelWell(QString label, double size) : label(std::move(label)), size(size) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  // The text style for the label's length at this size.
  tk::TextStyle styleOf(tk::BuildContext& ctx) const;
  QString label;
  double size;
};

// The connection's app icon at `size`, else the upper-cased first character of its process name
// (else of its title) in a well; the "Active" dot over its bottom end corner while live when
// `showLiveDot`.
class TrackerAppWell : public tk::StatelessView {
 public:
  TrackerAppWell(TrackerInfo info, double size, bool showLiveDot = true)
      : info(std::move(info)), size(size), showLiveDot(showLiveDot) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  // The well's letter: the first grapheme of the process name, else of the title, upper-cased.
  static QString letterOf(const TrackerInfo& info);
  TrackerInfo info;
  double size;
  bool showLiveDot;
};

}  // namespace ks::features
