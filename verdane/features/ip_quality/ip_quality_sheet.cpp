#include "verdane/features/ip_quality/ip_quality_sheet.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/wrap.h"
#include "tessel_ui/controls/tooltip.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/skeleton.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/code_font.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/features/inspector/ip_quality_lookup.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/checks_ip_quality.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/list_item.h"
#include "verdane/widgets/nested_sheets.h"
#include "verdane/widgets/preview_choice.h"
#include "verdane/widgets/record_rows.h"
#include "verdane/widgets/skeleton_text.h"
#include "verdane/widgets/app_context.h"

namespace ks::features {

namespace {

using tk::mk;
using tk::ViewPtr;

const QString kMasked = QStringLiteral("*****");
const QString kDash = QStringLiteral("—");

const AppLocalizations& l10nOf(tk::BuildContext& ctx) { return *tk::Localizations::of<AppLocalizations>(ctx); }

// The lookup's failures by service, when no service answered.
std::optional<QList<IpQualitySourceResult>> sourceFailures(const std::exception_ptr& error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const IpQualityLookupException& e) {
    return e.sourceStatuses();
  } catch (...) {
    return std::nullopt;
  }
}

ViewPtr valueText(tk::BuildContext& ctx, const QString& text, std::optional<tk::Color> color = std::nullopt) {
  tk::TextStyle style = tessel::BuildContextExtension::listValueStyle(ctx);
  if (color) style.color = *color;
  auto t = mk<tk::Text>(text, style);
  t->maxLines = 1;
  t->softWrap = false;
  t->overflow = tk::TextOverflow::ellipsis;
  t->textAlign = tk::TextAlign::end;
  return t;
}

ViewPtr placeholder(tk::BuildContext& ctx, double width) {
  return mk<widgets::SkeletonText>(width, tessel::BuildContextExtension::listValueStyle(ctx));
}

ViewPtr row(QString label, ViewPtr value, std::optional<QString> copy = std::nullopt) {
  return mk<widgets::DetailRow>(std::move(label), std::move(value), std::move(copy));
}

tk::Views qualityRows(tk::BuildContext& ctx, const std::optional<IpQuality>& value) {
  const AppLocalizations& l = l10nOf(ctx);
  if (!value)
    return {row(l.ipQualityLevel(), placeholder(ctx, 40)), row(l.ipType(), placeholder(ctx, 64)),
            row(l.ipFlags(), placeholder(ctx, 40))};
  const IpQualityLevel level = ipQualityLevel(*value);
  tk::Views out{row(l.ipQualityLevel(), valueText(ctx, ipQualityLevelLabel(l, level), ipQualityLevelColor(schemeOf(ctx), level))),
                row(l.ipType(), valueText(ctx, ipTypeLabel(l, value->type)))};
  const QStringList flags = ipQualityFlagLabels(l, *value);
  if (flags.isEmpty()) {
    out.push_back(row(l.ipFlags(), valueText(ctx, l.none())));
  } else {
    tk::Views chips;
    for (const QString& f : flags) chips.push_back(mk<MetaChip>(f));
    auto wrap = mk<tk::Wrap>(chips);
    wrap->spacing = 6;
    wrap->runSpacing = 4;
    wrap->alignment = tk::WrapAlignment::end;
    wrap->textDirection = tk::WidgetsLocalizations::of(ctx).textDirection;  // the row's end edge
    out.push_back(row(l.ipFlags(), wrap));
  }
  return out;
}

tk::Views networkRows(tk::BuildContext& ctx, const std::optional<IpQuality>& value) {
  const AppLocalizations& l = l10nOf(ctx);
  if (!value)
    return {row(l.ipOrganization(), placeholder(ctx, 120)), row(l.ipAsn(), placeholder(ctx, 56)),
            row(l.ipQualitySource(), placeholder(ctx, 72))};
  const std::optional<QString> asn = value->asn ? std::optional<QString>(QStringLiteral("AS") + QString::number(*value->asn))
                                                : std::nullopt;
  return {row(l.ipOrganization(), valueText(ctx, value->organization.value_or(kDash)), value->organization),
          row(l.ipAsn(), valueText(ctx, asn.value_or(kDash)), asn),
          row(l.ipQualitySource(), valueText(ctx, ipQualitySourceLabel(value->source)))};
}

}  // namespace

QString ipTypeLabel(const AppLocalizations& l, IpType type) {
  switch (type) {
    case IpType::residential: return l.ipTypeResidential();
    case IpType::mobile: return l.ipTypeMobile();
    case IpType::business: return l.ipTypeBusiness();
    case IpType::hosting: return l.ipTypeHosting();
  }
  return {};
}

QString ipQualityLevelLabel(const AppLocalizations& l, IpQualityLevel level) {
  switch (level) {
    case IpQualityLevel::good: return l.ipQualityGood();
    case IpQualityLevel::normal: return l.ipQualityNormal();
    case IpQualityLevel::risky: return l.ipQualityRisky();
  }
  return {};
}

std::optional<tk::Color> ipQualityLevelColor(const tessel::ColorScheme& scheme, IpQualityLevel level) {
  switch (level) {
    case IpQualityLevel::good: return tessel::ColorSchemeExtension::success(scheme);
    case IpQualityLevel::normal: return std::nullopt;
    case IpQualityLevel::risky: return scheme.error;
  }
  return std::nullopt;
}

QString ipSourceStatusText(const AppLocalizations& l, IpQualitySourceStatus status) {
  switch (status) {
    case IpQualitySourceStatus::noType: return l.ipSourceNoType();
    case IpQualitySourceStatus::timeout: return l.timeout();
    case IpQualitySourceStatus::rateLimited: return l.ipSourceRateLimited();
    case IpQualitySourceStatus::failed: return l.serviceFailed();
    case IpQualitySourceStatus::ipMismatch: return l.ipSourceIpMismatch();
  }
  return {};
}

QStringList ipQualityFlagLabels(const AppLocalizations& l, const IpQuality& q) {
  QStringList out;
  if (q.isTor) out << l.ipFlagTor();
  if (q.isAbuser) out << l.ipFlagAbuser();
  if (q.isVpn) out << l.ipFlagVpn();
  if (q.isProxy) out << l.ipFlagProxy();
  return out;
}

ViewPtr IpQualityText::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const std::optional<IpQuality> value = ref.watch(ipQualityProvider(address)).valueOrNone();
  const bool hide = ref.watch(sc::select(appSettingProvider, [](const AppSettingProps& p) { return p.hideIp; }));
  tk::TextStyle s = style.value_or(tk::TextStyle{});
  if (hide) s = tessel::FontFamilyTextStyle::toJetBrainsMono(s);
  if (value)
    if (const std::optional<tk::Color> c = ipQualityLevelColor(schemeOf(ctx), ipQualityLevel(*value))) s.color = *c;
  const QString shown = hide ? kMasked : address;
  auto text = mk<tk::Text>(shown, s);
  text->maxLines = 1;
  text->softWrap = false;
  text->overflow = tk::TextOverflow::ellipsis;
  auto tip = mk<tessel::Tooltip>(shown, text);
  tip->preferBelow = false;
  return tip;
}

ViewPtr MetaChip::build(tk::BuildContext& ctx) const {
  const tessel::ColorScheme& scheme = schemeOf(ctx);
  tk::TextStyle style = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::caption2, true);
  style.color = scheme.onSurfaceVariant;
  auto label = mk<tk::Text>(text, style);
  label->maxLines = 1;
  label->softWrap = false;
  label->overflow = tk::TextOverflow::ellipsis;
  auto chip = mk<tessel::Surface>(mk<tk::Padding>(tk::EdgeInsets::symmetric(4, 2), label));
  chip->color = tessel::surfaceLevelColorOf(tessel::SurfaceScope::raisedOf(ctx), scheme);
  chip->shape = tessel::AppShape::all(8);
  chip->textStyle = style;
  return chip;
}

ViewPtr HideIpItem::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const AppLocalizations& l = l10nOf(ctx);
  const bool hide = ref.watch(sc::select(appSettingProvider, [](const AppSettingProps& p) { return p.hideIp; }));
  sc::Container* c = &ref.container();
  auto store = [c](bool next) {
    c->notifier(appSettingProvider)->update([next](AppSettingProps p) {
      p.hideIp = next;
      return p;
    });
  };
  // The app's toggle row: the switch stores its new value, a tap elsewhere the opposite one.
  return widgets::ListItem::toggle(mk<tk::Text>(l.hideIp()), hide, store);
}

ViewPtr IpQualityDetail::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const AppLocalizations& l = l10nOf(ctx);
  const sc::AsyncValue<IpQuality> state = ref.watch(ipQualityProvider(address));
  const std::optional<IpQuality> value = state.valueOrNone();
  const bool failed = !value && !state.isLoading();
  const tessel::ListInsets insets = tessel::listInsetsOf(ctx);

  tk::Views children;
  auto caption = mk<tk::Text>(l.detectionTip(), tessel::BuildContextExtension::listCaptionStyle(ctx));
  children.push_back(mk<tk::Padding>(tk::EdgeInsets::only(insets.item, 8, insets.item, 0), caption));

  tk::TextStyle addressStyle = tessel::BuildContextExtension::listValueStyle(ctx);
  tk::Views basic{row(l.ipAddress(), mk<IpQualityText>(address, addressStyle), address)};
  if (failed) basic.push_back(row(l.ipType(), valueText(ctx, l.ipQualityFailed(), schemeOf(ctx).error)));
  else for (auto& r : qualityRows(ctx, value)) basic.push_back(r);
  children.push_back(widgets::generateSection(basic, l.basicInfo()));
  if (!failed) children.push_back(widgets::generateSection(networkRows(ctx, value), l.network()));
  if (failed)
    if (const auto failures = sourceFailures(state.error())) {
      tk::Views sources;
      for (const IpQualitySourceResult& f : *failures)
        sources.push_back(row(ipQualitySourceLabel(f.source), valueText(ctx, ipSourceStatusText(l, f.status))));
      children.push_back(widgets::generateSection(sources, l.ipQualitySources()));
    }
  children.push_back(widgets::generateSection({mk<HideIpItem>()}, l.other()));

  auto column = mk<tk::Column>(children);
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  column->mainAxisSize = tk::MainAxisSize::min;
  std::shared_ptr<tk::CustomScrollView> list = tk::ListView::children(
      {mk<tk::Padding>(tk::EdgeInsets::only(insets.page, tessel::BuildContextExtension::contentTopPadding(ctx), insets.page,
                                            tessel::BuildContextExtension::bottomInset(ctx) + 20),
                       column)});
  list->shrinkWrap = true;
  return list;
}

ViewPtr IpQualitySheet::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const AppLocalizations& l = l10nOf(ctx);
  const bool loading = ref.watch(ipQualityProvider(address)).isLoading();
  sc::Container* c = &ref.container();
  const QString a = address;
  tessel::IconButtonData retry;
  retry.glyph = widgets::AppGlyphs::refresh();
  retry.tooltip = l.ipQualityRetry();
  retry.isLoading = loading;
  retry.onPressed = tk::Fn<void()>([c, a] { c->invalidate(ipQualityProvider(a)); });
  auto scaffold = mk<ui::Scaffold>(mk<tessel::ListTextScope>(mk<IpQualityDetail>(address)));
  scaffold->title = l.outboundIp();
  scaffold->actions = {retry};
  return scaffold;
}

rt::Future<std::any> showIpQualitySheet(tk::BuildContext& ctx, QString address) {
  return ui::showNestedSheet(ctx, [address](tk::BuildContext&) -> ViewPtr { return mk<IpQualitySheet>(address); });
}

}  // namespace ks::features
