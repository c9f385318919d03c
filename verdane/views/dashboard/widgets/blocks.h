#pragma once
// The dashboard's building blocks: the density scope, the card frame and its shadow, header,
// chips, inner blocks, switches and switch rows, fitting text, the capped row, the fade-out mask,
// hint marks, loading lines, the compact icon button, text styles, colours, shadows and number
// formats. Every card of the dashboard is made of these; they hold no state.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/painting/shape_border.h"
#include "platform/toolkit/painting/text_scaler.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/surfaces/icons/glyph.h"
#include "verdane/models/app/app_enums.h"
#include "verdane/models/app/core_derived.h"
#include "verdane/widgets/skeleton_text.h"
#include <QSet>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>
#include <vector>

namespace tessel {
struct ColorScheme;
}
namespace tk {
class CustomScrollView;
}

namespace ks {
class AppLocalizations;
}

namespace ks::views {

// The app's messages above `ctx`, else those of the current locale.
const AppLocalizations& dashboardL10n(tk::BuildContext& ctx);

// How dense the dashboard is and how large its text is, set by the page around its layouts.
class DashboardDensityScope : public tk::InheritedView {
 public:
  DashboardDensityScope(DashboardDensity density, double scale, tk::ViewPtr child)
      : InheritedView(std::move(child)), density(density), scale(scale) {}
  bool updateShouldNotify(const tk::InheritedView& old) const override;
  // The nearest density (mobile without a scope); the caller rebuilds when it changes.
  static DashboardDensity of(tk::BuildContext& ctx);
  // The nearest text scale (1 without a scope).
  static double scaleOf(tk::BuildContext& ctx);
  DashboardDensity density;
  double scale;
};

// The card corner radius and padding of a density.
double dashboardCardRadius(DashboardDensity density);
tk::EdgeInsets dashboardCardPadding(DashboardDensity density);

// The dashboard's colour roles over a colour scheme.
struct DashboardColors {
  tk::Color page, card, block, inset, upload, okContainer, onOkContainer, warning, warnContainer, onWarnContainer;
  static DashboardColors fromScheme(const tessel::ColorScheme& scheme);
  static DashboardColors of(tk::BuildContext& ctx);
};

// The dashboard's text styles (muted is the scheme's on-surface-variant).
namespace DashboardText {
tk::TextStyle cardTitle(tk::BuildContext& ctx);
tk::TextStyle mobileCardTitle(tk::BuildContext& ctx);
tk::TextStyle label(tk::BuildContext& ctx);
tk::TextStyle figure(tk::BuildContext& ctx, const tk::TextStyle& style, std::optional<tk::Color> color = {});
tk::TextStyle unit(tk::BuildContext& ctx, std::optional<tk::TextStyle> style = {});
}  // namespace DashboardText

// One card shadow: black at `alpha` (0..255), moved down by `y`, blurred CSS-style, grown by `spread`.
struct DashboardShadow {
  int alpha;
  double y, blur, spread = 0;
  // The drawing engine's blur radius of the CSS-style blur.
  double blurRadius() const;
  bool operator==(const DashboardShadow&) const = default;
};
using DashboardShadowList = std::vector<DashboardShadow>;

// The resting (e1) and lifted (e2) card shadows, light or dark by the scheme; built once.
namespace DashboardShadows {
const DashboardShadowList& e1(bool dark);
const DashboardShadowList& e2(bool dark);
const DashboardShadowList& e1(tk::BuildContext& ctx);
const DashboardShadowList& e2(tk::BuildContext& ctx);
}  // namespace DashboardShadows

// Where the straight part of a card's edge begins, for the opaque cut-out under the card.
double dashboardShadowStraightFrom(const tk::Size& size, double radius);
double dashboardShadowStraightFrom(const tk::Size& size, const tk::ShapeBorder& outline);

// The card frame: the rounded card fill over its shadow, the child inside the padding, pressable
// with `onTap`, else one semantics container labelled `semanticLabel`.
class DashboardCard : public tk::StatelessView {
 public:
  explicit DashboardCard(tk::ViewPtr child) : child(std::move(child)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  std::optional<tk::EdgeInsets> padding;  // default the density's card padding
  tk::Fn<void()> onTap;
  QString semanticLabel;
  std::optional<tk::BorderSide> side;  // drawn over the content
  bool clip = false;                   // clips the content to the shape
  std::optional<DashboardShadowList> shadows;  // default e1
  std::optional<tk::Color> color;              // default the card colour
  bool stadium = false;                        // fully rounded ends instead of the card corners
  tk::ViewPtr child;
};

// A card's title text, read as the card's heading.
tk::ViewPtr dashboardHeading(const QString& title, tk::ViewPtr text);

// The header line of a card: glyph, title with extras, trailing items and an optional chevron.
class DashboardCardHeader : public tk::StatelessView {
 public:
  DashboardCardHeader(tessel::GlyphPtr glyph, QString title) : glyph(std::move(glyph)), title(std::move(title)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tessel::GlyphPtr glyph;
  QString title;
  tk::Views extras;
  tk::Views trailing;
  bool chevron = false;
};

enum class DashboardChipTone { ok, warn, idle };

// A small status pill, with an optional coloured dot before its label.
class DashboardChip : public tk::StatelessView {
 public:
  DashboardChip(QString label, DashboardChipTone tone, bool dot = false) : label(std::move(label)), tone(tone), dot(dot) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString label;
  DashboardChipTone tone;
  bool dot;
};

// An inner rounded block of a card; pressable with `onTap`.
class DashboardBlock : public tk::StatelessView {
 public:
  explicit DashboardBlock(tk::ViewPtr child) : child(std::move(child)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  double radius = 20;
  std::optional<tk::Color> color;  // default the block colour
  tk::EdgeInsets padding;
  tk::Fn<void()> onTap;
  QString semanticLabel;
  tk::ViewPtr child;
};

// The kit's switch centred in a 52 x 32 box.
class DashboardSwitch : public tk::StatelessView {
 public:
  DashboardSwitch(bool value, tk::Fn<void(bool)> onChanged, QString semanticLabel)
      : value(value), onChanged(std::move(onChanged)), semanticLabel(std::move(semanticLabel)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  bool value;
  tk::Fn<void(bool)> onChanged;
  QString semanticLabel;
};

// A block with an icon badge, a title with an optional hint and subtitle, and a switch.
class DashboardSwitchRow : public tk::StatelessView {
 public:
  DashboardSwitchRow(tessel::GlyphPtr glyph, QString title, bool value, tk::Fn<void(bool)> onChanged)
      : glyph(std::move(glyph)), title(std::move(title)), value(value), onChanged(std::move(onChanged)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  // Whether rows with these titles can show their icon badges at `width`.
  static bool iconFits(tk::BuildContext& ctx, const tk::EdgeInsets& padding, const QStringList& titles, double iconSize,
                       double width, const QSet<QString>& hinted = {});
  // The same rule over measured title widths.
  static bool iconFitsWidths(const tk::EdgeInsets& padding, const std::vector<std::pair<double, bool>>& titleWidths,
                             double iconSize, double width);
  tessel::GlyphPtr glyph;
  QString title;
  std::optional<QString> subtitle;
  std::optional<QString> hint;
  bool value;
  tk::Fn<void(bool)> onChanged;
  double iconSize = 38;
  tk::EdgeInsets padding = tk::EdgeInsets::symmetric(16, 12);
  double radius = 22;
  std::optional<tk::Color> color;
  tk::Fn<void()> onTap;
  bool showIcon = true;
};

// What fit text does with a text of `measured` width in `available` width.
enum class FitTextMode { scale, cut };
FitTextMode fitTextModeOf(double measured, double available);

// One line that shrinks to fit (to 75 % at most), then cuts with an ellipsis, its whole text in
// the kit's tooltip.
class DashboardFitText : public tk::StatelessView {
 public:
  DashboardFitText(QString text, tk::TextStyle style) : text(std::move(text)), style(std::move(style)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString text;
  tk::TextStyle style;
};

// The width of `text` on one line in `style`, through the kit's shared measurer when there is one.
double measureLine(tk::BuildContext& ctx, const QString& text, const tk::TextStyle& style);

// The widest the trailing part of a capped row may be.
double cappedTrailWidth(double available, double gap, double fraction);

// A row whose trailing part takes at most a fraction of the width, scaled down to fit.
class DashboardCappedRow : public tk::StatelessView {
 public:
  DashboardCappedRow(tk::ViewPtr lead, tk::ViewPtr trail) : lead(std::move(lead)), trail(std::move(trail)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::ViewPtr lead, trail;
  double maxTrailFraction = 0.5;
  double gap = 8;
};

// The stop where the fade-out's transparent tail begins, for a child of `height`.
double fadeOutStop(double height);

// Fades the bottom 44 of a scrolling child out; the child scrolls without scroll bars.
class DashboardFadeOut : public tk::StatelessView {
 public:
  explicit DashboardFadeOut(tk::ViewPtr child) : child(std::move(child)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::ViewPtr child;
};

// An alert mark that shows its text in the kit's tooltip when tapped.
class DashboardHint : public tk::StatefulView {
 public:
  explicit DashboardHint(QString text) : text(std::move(text)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  QString text;
  std::optional<tk::Color> color;
};

// A loading placeholder one text line high (shared with other pages).
using widgets::SkeletonText;

// The cards' compact 32 x 32 kit icon button with its tooltip; disabled without `onTap`.
class DashboardIconButton : public tk::StatelessView {
 public:
  DashboardIconButton(tessel::GlyphPtr glyph, QString tooltip, tk::Fn<void()> onTap = {})
      : glyph(std::move(glyph)), tooltip(std::move(tooltip)), onTap(std::move(onTap)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tessel::GlyphPtr glyph;
  QString tooltip;
  tk::Fn<void()> onTap;
};

// What a banner says about a failure the user started from a card: the error's text without a
// leading "Exception:" and the white space after it, or the network time-out / failure message
// for those kinds.
QString dashboardFailureText(const AppLocalizations& l10n, const std::exception_ptr& error);

// 12,345 up to 99,999, the compact form above.
QString dashboardCount(qint64 n);
// The amount in B..TB with one decimal at most and a space before the unit (1.5 KB); the
// value and unit apart come from `ks::trafficShowOf`.
QString dashboardTraffic(qint64 bytes);

// The scrolling body of a sheet page: `content` inside the page's side insets, below the bar and
// 20 above the bottom inset.
std::shared_ptr<tk::CustomScrollView> sheetPageList(tk::BuildContext& ctx, tk::ViewPtr content);
// The same page frame round pieces of a scroll view, one after another.
std::shared_ptr<tk::CustomScrollView> sheetPageSlivers(tk::BuildContext& ctx, tk::Views slivers);

}  // namespace ks::views
