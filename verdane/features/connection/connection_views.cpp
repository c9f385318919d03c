/*
 * Formats byte counts and builds the small text views that the detail views reuse, with the
 * caller's context as the sole input beyond the arguments.
 */
#include "verdane/features/connection/connection_views.h"

#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/theme/text_style.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/core_derived.h"

namespace ks::features {

// Dereferences the lookup unchecked: `ctx` must sit below a Localizations that provides
// AppLocalizations.
const AppLocalizations& l10nOf(tk::BuildContext& ctx) { return *tk::Localizations::of<AppLocalizations>(ctx); }

QString trafficText(int64_t bytes) { return trafficShowOf(double(bytes)).show(); }

tk::TextStyle tabular(const tk::TextStyle& s) { return tessel::TextStyleExtension::toTabular(s); }

std::shared_ptr<tk::Text> oneLine(QString text, tk::TextStyle style) {
  auto t = tk::mk<tk::Text>(std::move(text), std::move(style));
  t->maxLines = 1;
  // With wrapping off, a long text stays on its line and the ellipsis marks the cut.
  t->softWrap = false;
  t->overflow = tk::TextOverflow::ellipsis;
  return t;
}

tk::ViewPtr centredRow(const QString& text) {
  auto t = tk::mk<tk::Text>(text);
  t->textAlign = tk::TextAlign::center;
  return tk::mk<tessel::DecorationListItem>(tk::mk<tk::Center>(t));
}

}  // namespace ks::features
