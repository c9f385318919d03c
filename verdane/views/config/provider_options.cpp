#include "verdane/views/config/provider_options.h"

#include "tessel_ui/overlays/sheet.h"
#include "verdane/features/form/named_url_form.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/action_providers.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/state_global.h"

namespace ks::views {

QSet<QString> takenProviderLabels(const QList<ClashProvider>& stored, const ClashProvider& editing) {
  QSet<QString> out;
  for (const ClashProvider& p : stored)
    if (p.id != editing.id) out.insert(p.label);
  return out;
}

std::variant<ClashProvider, QString> submittedProvider(const AppLocalizations& texts, const ClashProvider& provider,
                                                       const QString& label, const QString& url, const QSet<QString>& taken) {
  const QString name = label.trimmed();
  if (name.isEmpty()) return texts.emptyTip(texts.name());
  if (taken.contains(name)) return texts.existsTip(texts.name());
  const QString address = url.trimmed();
  if (provider.isRemote())
    if (std::optional<QString> problem = features::providerUrlProblem(texts, address)) return *problem;
  ClashProvider out = provider;
  out.label = name;
  out.url = address;
  return out;
}

QCoro::Task<void> showClashProviderOptions(tk::BuildContext& ctx, sc::Container* container, ClashProvider provider,
                                           ProviderFormBuilder form) {
  const ClashProvider before = provider;
  tessel::SheetContentBuilder content = [container, before, form](tk::BuildContext&) -> tk::ViewPtr {
    QList<ClashProvider> stored;
    try {
      const auto current = container->read(clashProvidersProvider);
      if (current.valueOrNone()) stored = *current.valueOrNone();
    } catch (...) {
    }
    return form(before, takenProviderLabels(stored, before));
  };
  rt::Future<std::any> shown = tessel::showFormSheet(content, ctx);
  const std::any answer = co_await shown;
  const auto* edited = std::any_cast<ClashProvider>(&answer);
  if (!edited) co_return;
  const ClashProvider next = *edited;
  std::function<QCoro::Task<ClashProvider>()> store = [container, next, before]() -> QCoro::Task<ClashProvider> {
    auto putting = container->notifier(clashProvidersActionProvider)->putProvider(next, std::nullopt, before);
    co_return co_await std::move(putting);
  };
  RunOptions options;  // a failure shows as an alert titled with the label
  options.silence = false;
  options.title = next.label;
  auto run = container->read(globalStateProvider)->loadingRun<ClashProvider>(std::move(store), LoadingTag::ruleProviders, std::move(options));
  co_await std::move(run);
}

}  // namespace ks::views
