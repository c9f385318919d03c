#include "verdane/features/mitm/module_consent.h"
#include "platform/base/logger.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/routes.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/overlays/selectable.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/core/desktop/launchers.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/action_mitm.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/mitm_state.h"
#include "verdane/providers/setup_inputs.h"
#include "verdane/widgets/dialogs.h"

#include <any>

namespace ks::features {

namespace {

using K = MitmNetworkKey;

const QString kJoin = QStringLiteral(", ");

}  // namespace

QString mitmNetworkChangeTitle(const AppLocalizations& l, const MitmNetworkChange& change) {
  switch (change.key) {
    case K::nameserver: return QStringLiteral("Nameserver");
    case K::defaultNameserver: return QStringLiteral("Default Nameserver");
    case K::fakeIpFilter: return l.fakeipFilter();
    case K::nameserverPolicy: return QStringLiteral("Nameserver Policy");
    case K::hosts: return QStringLiteral("Hosts");
    case K::routeAddress: return l.routeAddress();
    case K::routeExcludeAddress: return l.routeExcludeAddress();
    case K::bypassDomain: return l.bypassDomain();
  }
  return {};
}

QStringList mitmNetworkChangeValue(const AppLocalizations& l, const MitmNetworkChange& change) {
  if (change.entry) return {*change.entry + QStringLiteral(" → ") + change.values.join(kJoin)};
  if (!change.edit) return {l.mitmChangeAppend(change.values.join(kJoin))};
  if (change.edit->replace) return {l.mitmChangeReplace(change.edit->values().join(kJoin))};
  QStringList lines;
  if (!change.edit->insert.isEmpty()) lines << l.mitmChangeInsert(change.edit->insert.join(kJoin));
  if (!change.edit->append.isEmpty()) lines << l.mitmChangeAppend(change.edit->append.join(kJoin));
  return lines;
}

QString MitmConsentQuestion::plainText() const {
  QStringList all;
  if (certificateRisk) all << *certificateRisk;
  all << paragraphs;
  return all.join(QStringLiteral("\n\n"));
}

MitmConsentQuestion mitmConsentQuestion(const AppLocalizations& l, const MitmModule& module,
                                        const std::optional<MitmModuleContent>& content,
                                        const OrderedMap<QString, QString>& hosts, const ProfileOverrides& overrides) {
  MitmConsentQuestion q;
  q.module = module;
  q.asks = content ? content->asksConsent() : true;
  if (content) q.digest = content->consentDigest();
  q.needsAnswer = module.scripts > 0 || q.asks;
  if (!q.needsAnswer) return q;
  q.title = q.asks ? l.mitmModuleRiskTitle() : l.mitmScriptRiskTitle();
  if (content && !content->skipVerifyHostnames.isEmpty())
    q.certificateRisk = l.mitmSkipVerifyRisk(content->skipVerifyHostnames.join(kJoin));
  if (!content) q.paragraphs << l.mitmModuleUnreadableRisk();
  if (module.scripts > 0) q.paragraphs << l.mitmScriptRisk();
  if (content && !content->clientSourceAddresses.isEmpty())
    q.paragraphs << l.mitmClientSourceRisk(content->clientSourceAddresses.join(kJoin));
  const QList<MitmNetworkChange> changes = content ? content->network.changes() : QList<MitmNetworkChange>{};
  if (!changes.isEmpty()) {
    QStringList lines{l.mitmNetworkRisk()};
    for (const MitmNetworkChange& change : changes) {
      lines << QStringLiteral("• ") + mitmNetworkChangeTitle(l, change) + QStringLiteral(": ") +
                   mitmNetworkChangeValue(l, change).join(QStringLiteral("\n  "));
      if (mitmChangeOverridesUser(change, hosts, overrides)) lines << QStringLiteral("  ") + l.mitmChangeOverridesYours();
    }
    q.paragraphs << lines.join(u'\n');
  }
  return q;
}

QCoro::Task<MitmConsentQuestion> readMitmConsentQuestion(sc::Container* container, MitmModule module) {
  const std::optional<int64_t> profileId = container->read(currentProfileIdProvider);
  const ProfileOverrides overrides = container->read(profileOverridesProvider(profileId));
  const OrderedMap<QString, QString> hosts = container->read(patchClashConfigProvider).hosts;
  std::optional<MitmModuleContent> content;
  try {
    auto reading = container->future(mitmModuleContentProvider(module.id));
    content = co_await std::move(reading);
  } catch (...) {
    // An unreadable module is named as such in the dialog.
    commonPrint().log(QStringLiteral("MITM module content: ") + core::compactError(std::current_exception()),
                      LogLevel::warning);
  }
  co_return mitmConsentQuestion(currentAppLocalizations(), module, content, hosts, overrides);
}

QCoro::Task<void> recordMitmConsent(sc::Container* container, MitmConsentQuestion question, std::optional<bool> agreed) {
  auto recording = container->notifier(mitmModulesActionProvider)
                       ->recordConsent(question.module.id, question.asks, agreed, question.digest);
  co_await std::move(recording);
}

namespace {

std::optional<MitmModule> storedModule(sc::Container* container, int64_t id) {
  if (const auto& list = container->read(mitmModulesProvider).valueOrNone())
    for (const MitmModule& m : *list)
      if (m.id == id) return m;
  return std::nullopt;
}

class MitmConsentDialogState : public tk::State<MitmConsentDialog> {
 public:
  void initState() override {
    container_ = tk::ProviderScope::containerOf(context());
    question_ = view().question;
    if (!question_) rt::spawn(load(), QStringLiteral("MITM consent question"));
    else if (!question_->needsAnswer) rt::spawn(answer(std::nullopt), QStringLiteral("MITM consent"));
  }
  void dispose() override { *alive_ = false; }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    if (!question_ || !question_->needsAnswer) return tk::SizedBox::shrink();
    const AppLocalizations& l = *tk::Localizations::of<AppLocalizations>(ctx);
    // The span is drawn with its own styles only: the root carries the dialog's content style.
    tk::TextSpan message;
    message.style = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline);
    message.style.color = tessel::Theme::of(ctx)->colorScheme()->onSurface;
    if (question_->certificateRisk) {
      tk::TextStyle bold;
      bold.fontWeight = 600;
      message.children.emplace_back(*question_->certificateRisk, bold);
      if (!question_->paragraphs.isEmpty()) message.children.emplace_back(QStringLiteral("\n\n"));
    }
    if (!question_->paragraphs.isEmpty()) message.children.emplace_back(question_->paragraphs.join(QStringLiteral("\n\n")));
    auto text = tk::mk<tessel::SelectableText>(question_->plainText());
    text->style = message.style;
    text->textSpan = message;
    auto dialog = tk::mk<tessel::AlertDialog>(question_->title, text);
    auto action = [this](QString label, bool agreed) -> tk::ViewPtr {
      return tessel::alertActionButton(label, [this, agreed] {
        if (!busy_) rt::spawn(answer(agreed), QStringLiteral("MITM consent"));
      });
    };
    dialog->actions = {action(l.cancel(), false), action(l.turnOn(), true)};
    return dialog;
  }

 private:
  QCoro::Task<void> load() {
    std::shared_ptr<bool> alive = alive_;
    // Started from initState: the route is read only once the dialog is in the tree.
    co_await rt::checkpoint();
    if (!*alive) co_return;
    sc::Container* c = container_;
    const std::optional<MitmModule> module = c ? storedModule(c, view().moduleId) : std::nullopt;
    if (!module) {
      close();
      co_return;
    }
    auto reading = readMitmConsentQuestion(c, *module);
    MitmConsentQuestion q = co_await std::move(reading);
    if (!*alive) co_return;
    const bool ask = q.needsAnswer;
    setState([&] { question_ = std::move(q); });
    if (!ask) {
      auto recording = answer(std::nullopt);
      co_await std::move(recording);
    }
  }

  // Records the answer, then closes the route with true; a failed store is reported and the
  // dialog stays, so that the user can answer again.
  QCoro::Task<void> answer(std::optional<bool> agreed) {
    std::shared_ptr<bool> alive = alive_;
    busy_ = true;
    co_await rt::checkpoint();
    if (!*alive) co_return;
    std::exception_ptr failure;
    try {
      auto recording = recordMitmConsent(container_, *question_, agreed);
      co_await std::move(recording);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!*alive) co_return;
    busy_ = false;
    if (failure) {
      container_->read(appDialogsProvider)->showBanner(core::compactError(failure), BannerLevel::error);
      co_return;
    }
    close();
  }

  void close() {
    tk::ModalRoute* route = tk::ModalRoute::of(context());
    tk::NavigatorState* nav = tk::Navigator::maybeOf(context());
    if (!route || !nav) return;
    if (route->isCurrent()) nav->pop(std::any(true));
    else nav->removeRoute(route);
  }

  sc::Container* container_ = nullptr;
  std::optional<MitmConsentQuestion> question_;
  bool busy_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> MitmConsentDialog::createState() const { return std::make_unique<MitmConsentDialogState>(); }

QCoro::Task<bool> answerMitmModule(sc::Container* container, MitmModule module) {
  auto reading = readMitmConsentQuestion(container, module);
  MitmConsentQuestion question = co_await std::move(reading);
  if (!question.needsAnswer) {
    auto recording = recordMitmConsent(container, question, std::nullopt);
    co_await std::move(recording);
    co_return true;
  }
  widgets::Dialogs* dialogs = widgets::dialogsOf(*container);
  if (!dialogs || !dialogs->placementContext()) {
    commonPrint().log(QStringLiteral("MITM consent: no window to ask in"), LogLevel::warning);
    co_return false;
  }
  auto shown = dialogs->showCommonDialog(tk::mk<MitmConsentDialog>(module.id, std::move(question)));
  const std::any result = co_await std::move(shown);
  const bool* answered = std::any_cast<bool>(&result);
  co_return answered && *answered;
}

QCoro::Task<void> offerMitmModule(sc::Container* container, MitmModule module) {
  if (!module.awaitsConsent()) co_return;
  auto asking = answerMitmModule(container, std::move(module));
  co_await std::move(asking);
}

}  // namespace ks::features
