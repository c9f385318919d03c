/*
 * Builds square badges from nested toolkit boxes, with one corner rule and one inset surface
 * behind their texts. LabelWell chooses a text style and hands the drawing to InsetWell;
 * TrackerAppWell shows an app icon, falls back to an InsetWell with a single letter, and lays a
 * status dot over either. No state is kept between builds: sizes, colours and texts come from the
 * view's own fields and from the theme and localizations found through the context.
 */
#include "verdane/features/connection/wells.h"

#include "platform/toolkit/painting/box_fit.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/fitted_box.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/code_font.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/common/shared/app_icons.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/core_derived.h"
#include "verdane/widgets/target_icon.h"
#include "verdane/widgets/app_context.h"

#include <QTextBoundaryFinder>
#include <cmath>

namespace ks::features {

namespace {

// Cuts at a grapheme boundary rather than after one code unit, so a surrogate pair or a letter
// with a combining accent stays whole. An empty string gives an empty string.
QString firstGrapheme(const QString& s) {
  if (s.isEmpty()) return {};
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, s);
  const qsizetype end = graphemes.toNextBoundary();
  // toNextBoundary returns -1 when it finds no boundary; one code unit is taken then.
  return s.left(end > 0 ? end : 1);
}
}  // namespace

double wellCornerStep(double size) {
  const double third = size / 3;
  // The steps must stay in descending order, because the first that fits is returned. Size 40
  // gives a third of 13.3 and so 8; size 11 gives 3.7, below the smallest step, and so 0.
  for (double step : {28.0, 24.0, 20.0, 16.0, 8.0, 4.0})
    if (step <= third) return step;
  return 0;
}

tk::ViewPtr InsetWell::build(tk::BuildContext& ctx) const {
  const auto& scheme = schemeOf(ctx);
  tk::TextStyle s = style;
  // The colour of the style passed in has no effect; it is replaced in this copy.
  s.color = scheme.onSurfaceVariant;
  auto label = tk::mk<tk::Text>(text, s);
  label->maxLines = 1;
  // Without wrapping the text keeps its natural width, which the fitted box can then shrink as a
  // whole.
  label->softWrap = false;
  auto fitted = tk::mk<tk::FittedBox>(tk::BoxFit::scaleDown, label);
  fitted->alignment = tk::Alignment::center();
  // The padding lies inside the fixed square, so more padding shrinks the text and not the badge.
  auto surface = tk::mk<tessel::Surface>(
      tk::mk<tk::SizedBox>(size, size, tk::mk<tk::Padding>(padding, tk::mk<tk::Center>(fitted))));
  surface->color = tessel::surfaceLevelColorOf(tessel::SurfaceLevel::inset, scheme);
  surface->shape = tessel::AppShape::all(wellCornerStep(size));
  surface->textStyle = s;
  return surface;
}

tk::TextStyle LabelWell::styleOf(tk::BuildContext& ctx) const {
  using tessel::AppTextStyle;
  const bool large = size > 40;
  // Longer labels start from a smaller role, and InsetWell scales down what is still too wide. At
  // size 40, which does not count as large, "GET" gets subheadline, "HEAD" caption1 and "DELETE"
  // caption2.
  const qsizetype n = label.size();
  AppTextStyle role = large ? AppTextStyle::title3 : AppTextStyle::subheadline;
  if (n == 4) role = large ? AppTextStyle::callout : AppTextStyle::caption1;
  else if (n >= 5) role = large ? AppTextStyle::footnote : AppTextStyle::caption2;
  return tessel::FontFamilyTextStyle::toJetBrainsMono(tessel::AppTextStyles::of(ctx, role, true));
}

tk::ViewPtr LabelWell::build(tk::BuildContext& ctx) const {
  // Half the corner radius as padding keeps the text off the rounding: size 48 has corner 16 and
  // padding 8, which leaves 32 for the label.
  const double half = wellCornerStep(size) / 2;
  return tk::mk<InsetWell>(size, label, styleOf(ctx), tk::EdgeInsets::all(half));
}

QString TrackerAppWell::letterOf(const TrackerInfo& info) {
  const QString& process = info.metadata.process;
  // Upper-casing comes after the cut and may lengthen the result: "ß" becomes "SS".
  return firstGrapheme(process.isEmpty() ? TrackerInfoExt::title(info) : process).toUpper();
}

tk::ViewPtr TrackerAppWell::build(tk::BuildContext& ctx) const {
  // The letter well uses the rounded size and is centred in a box of the exact one: 24.4 gives a
  // 24 well in a 24.4 box.
  const double r = std::round(size);
  const double box = size;
  const QString letter = letterOf(info);
  // Serves both as the icon widget's builder and as the direct fallback below; a null icon selects
  // the letter. It copies its values instead of capturing this, so a later call does not depend on
  // this view.
  auto wellOf = [r, box, letter](tk::BuildContext& c, tk::ViewPtr icon) -> tk::ViewPtr {
    if (icon) return tk::mk<tk::SizedBox>(box, box, icon);
    using tessel::AppTextStyle;
    const AppTextStyle role = r >= 36 ? AppTextStyle::body : r >= 24 ? AppTextStyle::subheadline : AppTextStyle::caption2;
    return tk::mk<tk::SizedBox>(box, box,
                                tk::mk<tk::Center>(tk::mk<InsetWell>(r, letter, tessel::AppTextStyles::of(c, role, true))));
  };
  tk::ViewPtr well;
  if (!info.metadata.process.isEmpty()) {
    well = tk::mk<widgets::OwnPackageIcon>(appIconIdOf(info.metadata), size, wellOf, nullptr);
  } else {
    well = wellOf(ctx, nullptr);
  }
  // A connection with a closing time gets the bare badge, without the stack.
  if (!showLiveDot || info.closedAt) return well;
  const auto& scheme = schemeOf(ctx);
  const bool small = size < 24;
  const double disc = small ? 6 : 10, ring = small ? 1 : 2;
  const double edge = (size - r) / 2 - (small ? 1 : 2);  // the disc's end and bottom from the badge's
  tk::BoxDecoration outer;
  // The ring takes the colour of the surrounding raised surface, so it reads as a gap between dot
  // and badge.
  outer.color = tessel::surfaceLevelColorOf(tessel::SurfaceScope::raisedOf(ctx), scheme);
  outer.borderRadius = tk::BorderRadius::circular(disc / 2 + ring);
  tk::BoxDecoration inner;
  inner.color = tessel::ColorSchemeExtension::success(scheme);
  inner.borderRadius = tk::BorderRadius::circular(disc / 2);
  tk::SemanticsConfiguration sem;
  sem.label = tk::Localizations::of<AppLocalizations>(ctx)->connectionsActive();
  auto dot = tk::mk<tk::Semantics>(
      sem, tk::mk<tk::DecoratedBox>(outer, tk::mk<tk::Padding>(tk::EdgeInsets::all(ring),
                                                             tk::mk<tk::DecoratedBox>(inner, tk::mk<tk::SizedBox>(disc, disc)))));
  const bool rtl = tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl;
  // Measured to the ring's outer side. At size 40 the disc is 10, the ring 2 and the edge -2, so a
  // 14 wide dot sits at -4 and hangs over the corner.
  const double at = edge - ring;
  tk::PositionedArgs place;
  place.bottom = at;
  place.width = place.height = disc + 2 * ring;
  if (rtl) place.left = at;
  else place.right = at;
  auto stack = tk::mk<tk::Stack>(tk::Views{tk::mk<tk::SizedBox>(size, size, well), tk::Positioned(place, dot)});
  // The negative offsets put part of the dot outside the stack, where clipping would cut it off.
  stack->clip = tk::Clip::none;
  return stack;
}

}  // namespace ks::features
