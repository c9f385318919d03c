#pragma once
// What the shop pages share: their glyphs, the money text with the panel's symbol, the panel
// flavour, banners, page pushes, the orders sheet, and the section and row views.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/surfaces/icons/glyph.h"
#include "tessel_ui/theme/text_style.h"
#include "verdane/providers/state_global.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <any>
#include <functional>
#include <optional>

namespace ks {
class AppLocalizations;
}

namespace ks::pages {

namespace ShopGlyphs {
tessel::GlyphPtr bag();
tessel::GlyphPtr tag();
tessel::GlyphPtr calendar();
tessel::GlyphPtr receipt();
tessel::GlyphPtr clock();
tessel::GlyphPtr card();
tessel::GlyphPtr check();
tessel::GlyphPtr checkCircle();
tessel::GlyphPtr crossCircle();
tessel::GlyphPtr cross();
tessel::GlyphPtr dotsCircle();
tessel::GlyphPtr cycle();
tessel::GlyphPtr magnifier();
tessel::GlyphPtr stock();
tessel::GlyphPtr externalLink();
tessel::GlyphPtr copy();
tessel::GlyphPtr info();
tessel::GlyphPtr error();
tessel::GlyphPtr traffic();
tessel::GlyphPtr devices();
}  // namespace ShopGlyphs

const AppLocalizations& shopTexts(tk::BuildContext& ctx);
// Whether the held remote configuration names a PPanel.
bool declaresPpanel(tk::BuildContext& ctx);
// A banner through the app's dialogs; nothing without them. `onTap` runs when it is tapped.
void shopBanner(tk::BuildContext& ctx, const QString& text, BannerLevel level, std::function<void()> onTap = {});
// The question before an unpaid order is cancelled (destructive); true only when confirmed.
QCoro::Task<bool> confirmCancelOrder(tk::BuildContext& ctx);
// Pushes a page on the nearest navigator; completes with what it is closed with.
rt::Future<std::any> pushShopPage(tk::BuildContext& ctx, tk::ViewPtr page);
// After a paid order: the payment refresh signal, the dashboard tab, back to the first route and,
// 500 ms later, the "bought" banner (also when the page has gone by then). Without `popAtOnce`
// the way back waits a second and is taken, with its banner, only while the page is still shown.
void finishPaidOrder(tk::BuildContext& ctx, bool popAtOnce);

// A card with a headline title over its children (full width, `gap` apart).
tk::ViewPtr shopSection(tk::BuildContext& ctx, const QString& title, tk::Views children, double gap = 12);
// A label at the start and the value at the end (one line, ellipsis, tabular figures).
struct ShopRow {
  QString label, value;
  std::optional<tk::Color> valueColor;
  bool bold = false;
  bool struck = false;
  bool title = false;   // the value in the larger headline style
  bool strongLabel = false;
};
tk::ViewPtr shopRow(tk::BuildContext& ctx, const ShopRow& row);
// A glyph of `size` in `color`.
tk::ViewPtr shopIcon(const tessel::GlyphPtr& glyph, double size, tk::Color color);
// A text style of the kit's role in `color`.
tk::TextStyle shopStyle(tk::BuildContext& ctx, tessel::AppTextStyle role, tk::Color color, bool emphasized = false);

}  // namespace ks::pages
