/*
 * Shows a payment method as a clipped square picture, or as a card on a tinted tile when no
 * address resolves, and sorts balance methods from the rest. The same tile is handed to the
 * picture as its fallback, so both paths end in the same look.
 */
#include "verdane/widgets/payment_method_icon.h"

#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/semantics.h"
#include "tessel_ui/surfaces/icons/glyph.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/common/account/shop.h"
#include "verdane/widgets/target_icon.h"

namespace ks::widgets {

namespace {

// Built on the first call and shared by every later tile. The stripe spans the card from x 3 to
// 21.
tessel::GlyphPtr cardGlyph() {
  static const tessel::GlyphPtr g = std::make_shared<tessel::Glyph>(std::vector<tessel::GlyphShapePtr>{
      std::make_shared<tessel::GlyphBox>(tk::Rect(3, 5, 21, 19), 2.5, tessel::GlyphRole::body),
      std::make_shared<tessel::GlyphPolyline>(std::vector<tessel::GlyphVertex>{{3, 9.5, 0}, {21, 9.5, 0}}, false,
                                              tessel::GlyphRole::detail),
      std::make_shared<tessel::GlyphPolyline>(std::vector<tessel::GlyphVertex>{{7, 15, 0}, {10, 15, 0}}, false,
                                              tessel::GlyphRole::detail)});
  return g;
}

// The glyph takes 0.55 of the tile: a size of 40 gives a glyph of 22.
tk::ViewPtr fallbackIcon(tk::BuildContext& ctx, double size) {
  const auto scheme = tessel::Theme::of(ctx)->colorScheme();
  tk::BoxDecoration box;
  box.color = scheme->primaryContainer.withAlphaScaled(0.45);
  box.borderRadius = tk::BorderRadius::circular(10);
  auto glyph = tk::mk<tessel::GlyphIcon>(cardGlyph());
  glyph->size = size * 0.55;
  glyph->color = scheme->primary;
  return tk::mk<tk::SizedBox>(size, size, tk::mk<tk::DecoratedBox>(box, tk::mk<tk::Center>(glyph)));
}

}  // namespace

tk::ViewPtr PaymentMethodIcon::build(tk::BuildContext& ctx) const {
  // A missing API base goes in as an empty string; no result means there is nothing to load.
  const std::optional<QString> address = account::resolvePanelStaticAssetUrl(method.icon, apiBase.value_or(QString()));
  tk::ViewPtr body;
  if (!address) {
    body = fallbackIcon(ctx, size);
  } else {
    // Through the app's image caches, which also read "data:" addresses and SVG.
    tessel::IconThemeData at;
    // The picture is constructed from an address and a fallback only, so its size travels through
    // the icon theme scope.
    at.size = size;
    auto image = tk::mk<tessel::IconThemeScope>(at, tk::mk<CommonTargetIcon>(*address, fallbackIcon(ctx, size)));
    body = tk::ClipRRect(tk::BorderRadius::circular(8), tk::mk<tk::SizedBox>(size, size, image));
  }
  tk::SemanticsConfiguration sem;
  sem.isImage = true;
  sem.label = method.name;
  return tk::mk<tk::Semantics>(sem, body);
}

bool paymentMethodIsBalance(const PaymentMethod& method) {
  return method.payment.toLower() == QLatin1String("balance") || method.id == -1;
}

// Methods with the ids 3, -1 and 7, none named balance, come out as 3 and 7.
QList<PaymentMethod> rechargeEligiblePaymentMethods(const QList<PaymentMethod>& methods) {
  QList<PaymentMethod> out;
  for (const PaymentMethod& m : methods)
    if (!paymentMethodIsBalance(m)) out.append(m);
  return out;
}

}  // namespace ks::widgets
