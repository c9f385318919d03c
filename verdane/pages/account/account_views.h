#pragma once
// Small views the account pages share: a role's text style in a colour, a glyph in a tinted circle,
// a capsule, the count badge of menu rows, a one-line text, a label over a value, and the current
// money format.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/surfaces/icons/glyph.h"
#include "tessel_ui/theme/text_style.h"

#include <QString>
#include <optional>

namespace ks {
class AppLocalizations;
}

namespace ks::pages {

const AppLocalizations& accountTexts(tk::BuildContext& ctx);

// The panel's current symbol before cents / 100 with two decimals ("¥12.34").
QString formatAccountMoney(tk::BuildContext& ctx, int64_t cents);

// The role's text style (emphasized: its heavier weight) in `color`.
tk::TextStyle styleOf(tk::BuildContext& ctx, tessel::AppTextStyle role, tk::Color color, bool emphasized = false);

tk::ViewPtr glyphView(tessel::GlyphPtr glyph, double size, tk::Color color);
// `text` on one line, cut with an ellipsis.
tk::ViewPtr oneLine(const QString& text, tk::TextStyle style);
// A label or title that breaks onto further lines rather than being cut: the catalogue's longer
// languages do not fit a narrow side sheet on one line.
tk::ViewPtr wrapped(const QString& text, tk::TextStyle style);

// A 32 px circle holding a 17 px glyph in `accent`; filled with `fill`, else `accent` at 14 %.
class IconWell : public tk::StatelessView {
 public:
  IconWell(tessel::GlyphPtr glyph, tk::Color accent, std::optional<tk::Color> fill = {})
      : glyph(std::move(glyph)), accent(accent), fill(fill) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tessel::GlyphPtr glyph;
  tk::Color accent;
  std::optional<tk::Color> fill;
};

// The child with 8 by 3 of padding on a capsule one surface level above the enclosing one.
class Pill : public tk::StatelessView {
 public:
  explicit Pill(tk::ViewPtr child) : child(std::move(child)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::ViewPtr child;
};

// A count in an error-coloured capsule (at least 16 by 16, "99+" above 99), or without a count
// a 6 px dot.
class CountBadge : public tk::StatelessView {
 public:
  explicit CountBadge(std::optional<int64_t> count) : count(count) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  std::optional<int64_t> count;
};

}  // namespace ks::pages
