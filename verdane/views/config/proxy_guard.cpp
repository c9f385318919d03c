#include "verdane/views/config/proxy_guard.h"

#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/text.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/list_item.h"

namespace ks::views {

using tk::mk;
using tk::ViewPtr;

namespace {

constexpr int kMinSeconds = 5, kMaxSeconds = 600;

void updateNetwork(sc::Container& c, const std::function<void(NetworkProps&)>& edit) {
  c.notifier(networkSettingProvider)->update([&](const NetworkProps& current) {
    NetworkProps next = current;
    edit(next);
    return next;
  });
}

}  // namespace

std::optional<QString> validateGuardInterval(const AppLocalizations& texts, const QString& text) {
  const QString label = texts.proxyGuardInterval();
  bool ok = false;
  const qlonglong n = text.trimmed().toLongLong(&ok);
  if (!ok) return texts.numberTip(label);
  if (n < kMinSeconds || n > kMaxSeconds)
    return texts.numberRangeTip(label, QString::number(kMinSeconds), QString::number(kMaxSeconds));
  return std::nullopt;
}

ViewPtr ProxyGuardItem::build(tk::BuildContext&) const {
  auto toggle = mk<widgets::ConfigToggleItem>();
  toggle->select = [](tk::WatchRef& ref) {
    return ref.watch(sc::select(networkSettingProvider, [](const NetworkProps& p) { return p.enableProxyGuard; }));
  };
  toggle->title = [](const AppLocalizations& texts) { return texts.proxyGuard(); };
  toggle->onChanged = [](sc::Container& c, bool v) { updateNetwork(c, [v](NetworkProps& p) { p.enableProxyGuard = v; }); };
  return toggle;
}

ViewPtr ProxyGuardIntervalItem::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  if (!ref.watch(sc::select(networkSettingProvider, [](const NetworkProps& p) { return p.enableProxyGuard; })))
    return tk::SizedBox::shrink();
  const int64_t seconds = ref.watch(sc::select(networkSettingProvider, [](const NetworkProps& p) { return p.proxyGuardDuration; }));
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  sc::Container* c = &ref.container();
  widgets::InputAction input;
  input.title = l.proxyGuardInterval();
  input.value = QString::number(seconds);
  input.resetValue = QStringLiteral("30");
  input.suffixText = l.seconds();
  input.maxLength = 10;
  input.keyboardType = tk::TextInputType::number;
  const AppLocalizations* texts = &l;
  input.validator = [texts](const QString& text) { return validateGuardInterval(*texts, text); };
  input.onChanged = [c](std::optional<QString> text) {
    if (!text) return;
    bool ok = false;
    const qlonglong n = text->trimmed().toLongLong(&ok);
    if (!ok || n < kMinSeconds || n > kMaxSeconds) return;  // the dialog's check let nothing else through
    updateNetwork(*c, [n](NetworkProps& p) { p.proxyGuardDuration = n; });
  };
  auto row = widgets::ListItem::input(mk<tk::Text>(l.proxyGuardInterval()), input);
  row->subtitle = mk<tk::Text>(l.secondsCount(seconds));
  return row;
}

}  // namespace ks::views
