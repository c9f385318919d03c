/*
 * Builds the rows and value texts that the custom-profile pages put together. The value helpers
 * choose a colour from the issue and status flags and pass it to one shared text builder, and a
 * section row places the result before its chevron. The wording of counts and the order of tones
 * come from the helpers of the profile page, so both stay the same wherever they are used.
 */
#include "verdane/views/profiles/custom/custom_pieces.h"

#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/text_style.h"
#include "verdane/features/form/custom_issues.h"
#include "verdane/views/profiles/custom/custom_profile_view.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/disclosure_indicator.h"
#include "verdane/widgets/list_item.h"

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
namespace cx = tessel::BuildContextExtension;

namespace {
// Takes the theme's body style and replaces only its colour; a long value is cut with an ellipsis
// instead of wrapping and making the row taller.
ViewPtr valueText(tk::BuildContext& ctx, const QString& text, tk::Color color) {
  tk::TextStyle style = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::body);
  style.color = color;
  auto t = mk<tk::Text>(text, style);
  t->maxLines = 1;
  t->overflow = tk::TextOverflow::ellipsis;
  return t;
}
}  // namespace

ViewPtr sectionRow(tk::BuildContext& ctx, tessel::GlyphPtr glyph, const QString& title, ViewPtr value, tk::Fn<void()> onTap) {
  auto item = std::make_shared<widgets::ListItem>(mk<tk::Text>(title));
  item->leading = mk<tessel::GlyphIcon>(std::move(glyph));
  // Only the value is flexible: in a narrow row it gives way while the gap of 6 and the chevron
  // keep their size.
  auto trailing = mk<tk::Row>(tk::Views{tk::Flexible(std::move(value)), mk<tk::SizedBox>(6, -1), mk<widgets::DisclosureIndicator>()});
  trailing->mainAxisSize = tk::MainAxisSize::min;
  item->trailing = trailing;
  item->onTap = std::move(onTap);
  (void)ctx;
  return item;
}

// A count of 12 with 3 issues reads "3 / 12" in the error colour; a count not known yet, without
// issues, gives an empty text.
ViewPtr countValue(tk::BuildContext& ctx, std::optional<int64_t> count, int64_t issues) {
  const tessel::ColorScheme& scheme = cx::colorScheme(ctx);
  return valueText(ctx, countText(count, issues), issues > 0 ? scheme.error : scheme.onSurfaceVariant);
}

ViewPtr statusValue(tk::BuildContext& ctx, const QString& text, bool active, bool error) {
  const tessel::ColorScheme& scheme = cx::colorScheme(ctx);
  // An error outranks active, so a section that is in effect but has issues still shows the error
  // colour.
  const StatusTone tone = statusTone(active, error);
  const tk::Color color = tone == StatusTone::error ? scheme.error : tone == StatusTone::active ? scheme.tertiary : scheme.onSurfaceVariant;
  return valueText(ctx, text, color);
}

ViewPtr issueButton(tk::BuildContext& ctx, const QList<CustomIssue>& issues) {
  tk::SemanticsConfiguration sem;
  // The hint joins the messages of all issues in the list, so a screen reader can tell them
  // without the button being opened.
  sem.hint = features::customIssuesMessage(issues, widgets::AppContextExtension::appLocalizations(ctx));
  return mk<tk::Semantics>(sem, mk<features::CustomIssueButton>(issues));
}

// The same trailing layout as in a section row, but without the list item, so the caller supplies
// the row and its tap.
ViewPtr valueWithChevron(tk::BuildContext& ctx, const QString& text, bool invalid) {
  const tessel::ColorScheme& scheme = cx::colorScheme(ctx);
  auto row = mk<tk::Row>(tk::Views{tk::Flexible(valueText(ctx, text, invalid ? scheme.error : scheme.onSurfaceVariant)),
                                   mk<tk::SizedBox>(6, -1), mk<widgets::DisclosureIndicator>()});
  row->mainAxisSize = tk::MainAxisSize::min;
  return row;
}

}  // namespace ks::views
