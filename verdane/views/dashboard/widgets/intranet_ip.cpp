#include "verdane/views/dashboard/widgets/intranet_ip.h"

#include "platform/toolkit/services/clipboard.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/transform.h"
#include "tessel_ui/surfaces/icons/glyph.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"
#include "verdane/views/dashboard/widgets/blocks.h"
#include "verdane/views/dashboard/widgets/glyphs.h"

#include <cmath>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
using namespace tessel;

std::optional<QString> intranetCopyText(const std::optional<QString>& address, bool allowLan, int64_t mixedPort) {
  if (!address || address->isEmpty()) return std::nullopt;
  return allowLan ? *address + ':' + QString::number(mixedPort) : *address;
}

const GlyphPtr& intranetIpGlyph() {
  static const GlyphPtr g = std::make_shared<const Glyph>(std::vector<GlyphShapePtr>{
      std::make_shared<GlyphBox>(tk::Rect(2.5, 4, 18.5, 15), 2.5, GlyphRole::body),
      std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{7, 19}, {12, 19}}, false),
      std::make_shared<GlyphBox>(tk::Rect(15, 9.5, 21.5, 20), 2, GlyphRole::body)});
  return g;
}

namespace {

struct IntranetMetrics {
  AppTextStyle figure;
  double headerGap, icon;
  tk::EdgeInsets padding;
  double radius, titleStart;
};

const IntranetMetrics& metricsOf(DashboardDensity d) {
  static const IntranetMetrics mobile{AppTextStyle::title1, 12, 38, tk::EdgeInsets::only(10, 10, 12, 10), 20, 14};
  static const IntranetMetrics compact{AppTextStyle::title2, 8, 32, tk::EdgeInsets::only(8, 6, 8, 6), 16, 12};
  static const IntranetMetrics standard{AppTextStyle::title2, 10, 38, tk::EdgeInsets::only(10, 10, 12, 10), 20, 14};
  return d == DashboardDensity::mobile ? mobile : d == DashboardDensity::compact ? compact : standard;
}

const GlyphPtr& copyGlyph() {
  static const GlyphPtr g = std::make_shared<const Glyph>(std::vector<GlyphShapePtr>{
      std::make_shared<GlyphBox>(tk::Rect(8.5, 8.5, 20, 20), 2.5, GlyphRole::body),
      std::make_shared<GlyphPath>("M15.5 5.5 V5.5 C15.5 4.4 14.6 3.5 13.5 3.5 H6 C4.6 3.5 3.5 4.6 3.5 6 V13.5 C3.5 14.6 4.4 15.5 5.5 15.5")});
  return g;
}
const GlyphPtr& signalGlyph() {
  static const GlyphPtr g = std::make_shared<const Glyph>(std::vector<GlyphShapePtr>{
      std::make_shared<GlyphArc>(12, 17, 10, -M_PI * 0.78, M_PI * 0.56), std::make_shared<GlyphArc>(12, 17, 5.5, -M_PI * 0.78, M_PI * 0.56),
      std::make_shared<GlyphCircle>(12, 17, 1.6, GlyphRole::line, true)});
  return g;
}

void setAllowLan(sc::Container& c, bool on) {
  c.notifier(patchClashConfigProvider)->update([on](PatchClashConfig p) {
    p.allowLan = on;
    return p;
  });
}

// Copies, then tells so unless the card is gone by then.
void copyToClipboard(sc::Container* c, const QString& message, std::weak_ptr<int> alive, const QString& text) {
  auto done = tk::Clipboard::instance().setText(text);
  done.onSettled([c, message, alive, done] {
    if (alive.expired() || done.hasError() || !done.get()) return;
    if (AppDialogs* d = c->read(appDialogsProvider)) d->showBanner(message, BannerLevel::success);
  });
}

class IntranetBody : public tk::ConsumerView {
 public:
  explicit IntranetBody(std::weak_ptr<int> alive) : alive(std::move(alive)) {}
  std::weak_ptr<int> alive;
  ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    const AppLocalizations& l = dashboardL10n(ctx);
    const DashboardDensity density = DashboardDensityScope::of(ctx);
    const IntranetMetrics& m = metricsOf(density);
    const std::optional<QString> address = ref.watch(localIpProvider);
    const bool allowLan = ref.watch(sc::select(patchClashConfigProvider, [](const PatchClashConfig& p) { return p.allowLan; }));
    const int64_t port = ref.watch(sc::select(patchClashConfigProvider, [](const PatchClashConfig& p) { return p.mixedPort; }));
    const std::optional<QString> copy = intranetCopyText(address, allowLan, port);
    sc::Container* c = &ref.container();
    const auto& scheme = *Theme::of(ctx)->colorScheme();

    tk::Fn<void()> onCopy;
    if (copy) {
      const QString text = *copy;
      const QString message = l.copySuccess();
      std::weak_ptr<int> a = alive;
      onCopy = tk::Fn<void()>([c, message, a, text] { copyToClipboard(c, message, a, text); });
    }
    auto header = mk<DashboardCardHeader>(intranetIpGlyph(), l.intranetIP());
    header->trailing = {tk::Transform::translate({8, 0}, mk<DashboardIconButton>(copyGlyph(), l.copy(), onCopy))};

    tk::TextStyle figure = DashboardText::figure(ctx, AppTextStyles::of(ctx, m.figure));
    figure.letterSpacing = 0;
    ViewPtr value;
    if (!address) value = mk<SkeletonText>(120, figure);
    else if (address->isEmpty()) {
      tk::TextStyle muted = figure;
      muted.color = scheme.onSurfaceVariant;
      auto t = mk<tk::Text>(l.noNetwork(), muted);
      t->maxLines = 1;
      t->softWrap = false;
      t->overflow = tk::TextOverflow::ellipsis;
      value = t;
    } else {
      value = mk<DashboardFitText>(*address, figure);
    }
    const double boxHeight = AppTextStyles::metricsOf(m.figure).lineHeight * DashboardDensityScope::scaleOf(ctx);
    auto figureBox = mk<tk::SizedBox>(-1, boxHeight, mk<tk::Align>(tk::Alignment::centerLeft(), value));

    const QString title = l.allowLan();
    const QString subtitle = allowLan ? l.portValue(QString::number(port)) : l.disabled();
    auto lanRow = mk<tk::LayoutBuilder>([=](tk::BuildContext& bc, const tk::BoxConstraints& cons) -> ViewPtr {
      const double width = std::isfinite(cons.maxWidth) ? cons.maxWidth : 1e6;
      const bool fits = DashboardSwitchRow::iconFits(bc, m.padding, {title}, m.icon, width);
      auto row = mk<DashboardSwitchRow>(signalGlyph(), title, allowLan, tk::Fn<void(bool)>([c](bool v) { setAllowLan(*c, v); }));
      row->subtitle = subtitle;
      row->iconSize = m.icon;
      row->radius = m.radius;
      row->showIcon = fits;
      row->padding = m.padding;
      if (!fits) row->padding.left = m.titleStart;
      row->onTap = tk::Fn<void()>([c, allowLan] { setAllowLan(*c, !allowLan); });
      return row;
    });

    tk::Views items{header, mk<tk::SizedBox>(-1, m.headerGap), figureBox};
    if (density == DashboardDensity::mobile) items.push_back(mk<tk::SizedBox>(-1, 14));
    else items.push_back(tk::Spacer());
    items.push_back(lanRow);
    auto col = mk<tk::Column>(items);
    col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    col->mainAxisSize = density == DashboardDensity::mobile ? tk::MainAxisSize::min : tk::MainAxisSize::max;
    return col;
  }
};

}  // namespace

namespace {
class IntranetState : public tk::State<IntranetIpCard> {
 public:
  ViewPtr build(tk::BuildContext& ctx) override {
    auto card = mk<DashboardCard>(mk<IntranetBody>(alive_));
    card->semanticLabel = dashboardL10n(ctx).intranetIP();
    return card;
  }
  void dispose() override { alive_.reset(); }

 private:
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
}  // namespace

std::unique_ptr<tk::StateBase> IntranetIpCard::createState() const { return std::make_unique<IntranetState>(); }

}  // namespace ks::views
