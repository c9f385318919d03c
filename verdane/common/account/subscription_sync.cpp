#include "verdane/common/account/subscription_sync.h"

#include <qcoro/qcorofuture.h>

#include "platform/base/logger.h"
#include "verdane/common/account/subscribe.h"
#include "verdane/common/panel/api_service.h"
#include "verdane/common/panel/ppanel_http.h"
#include "verdane/database/app_database.h"
#include "verdane/database/daos.h"
#include "verdane/l10n/app_localizations.h"

namespace ks::account {

Profile SubscriptionSync::defaultSubscriptionProfile() {
  Profile p;
  p.id = Profile::kPanelSubscriptionId;
  p.type = ProfileType::url;
  p.autoUpdateDuration = std::chrono::seconds(86400);
  p.autoUpdate = true;
  return p;
}

QCoro::Task<Profile> SubscriptionSync::readSubscriptionProfile() {
  // g++ 12: no lambda inside a co_await expression.
  auto read = [](db::Database& d) { return db::ProfilesDao(d).get(Profile::kPanelSubscriptionId); };
  auto pending = p_.database->run(read);
  auto stored = co_await pending;
  Profile out = stored ? *stored : defaultSubscriptionProfile();
  co_return out;
}

QStringList SubscriptionSync::ppanelSubscribeUrlAlternates(const QString& url) const {
  panel::ApiService& api = *p_.api;
  if (!api.isPpanel() || !api.ppanel().ppanelUserSubscribeRow || api.clientBaseUrl().trimmed().isEmpty()) return {};
  QStringList hosts;
  for (QString h : p_.remoteHosts ? p_.remoteHosts() : QStringList()) {
    h = h.trimmed();
    if (h.isEmpty()) continue;
    if (!h.startsWith(QLatin1String("http://")) && !h.startsWith(QLatin1String("https://"))) h.prepend("https://");
    const QString host = QUrl(h).host();
    if (!host.isEmpty() && !hosts.contains(host)) hosts.append(host);
  }
  QStringList out = resolveSubscribeUrlCandidates(api.clientBaseUrl(), hosts, *api.ppanel().ppanelUserSubscribeRow,
                                                  api.ppanel().siteConfigCache().value_or(Json(nullptr)));
  out.removeAll(url.trimmed());
  return out;
}

QCoro::Task<std::optional<Profile>> SubscriptionSync::fetchProfile(QString subscribeUrl, Profile base,
                                                                   std::optional<QString> savedUrl) {
  const QStringList candidates = candidateSubscribeUrls(ppanelSubscribeUrlAlternates(subscribeUrl), subscribeUrl, savedUrl);
  if (candidates.isEmpty()) co_return std::nullopt;
  std::exception_ptr last;
  for (const QString& url : candidates) {
    if (url != subscribeUrl.trimmed()) commonPrint().log(QStringLiteral("[订阅] 尝试备用订阅 URL"));
    Profile candidate = base;
    candidate.type = ProfileType::url;
    candidate.url = url;
    try {
      auto update = files::updateProfile(candidate, p_.validate, p_.download);
      std::optional<Profile> updated = co_await std::move(update);
      co_return updated;
    } catch (...) {
      last = std::current_exception();
      // The URL carries the subscription token: the logger masks URLs, the text names none.
      commonPrint().log(QStringLiteral("[订阅] 拉取节点配置失败: ") + currentExceptionText(), LogLevel::warning);
    }
  }
  commonPrint().log(QStringLiteral("[订阅] 全部候选订阅 URL 均失败（共 %1 个）").arg(candidates.size()), LogLevel::warning);
  std::rethrow_exception(last);
}

QCoro::Task<Profile> SubscriptionSync::persistAndApply(Profile downloaded) {
  Profile stored = downloaded;
  stored.id = Profile::kPanelSubscriptionId;
  auto read = [](db::Database& d) { return db::ProfilesDao(d).get(Profile::kPanelSubscriptionId); };
  auto reading = p_.database->run(read);
  auto previous = co_await reading;
  if (previous) {
    stored.selectedMap = previous->selectedMap;
    stored.currentGroupName = previous->currentGroupName;
    stored.unfoldSet = previous->unfoldSet;
  }
  auto write = [stored](db::Database& d) { db::ProfilesDao(d).put(stored); };
  auto writing = p_.database->run(write);
  co_await writing;
  auto apply = p_.applyProfile(stored.id);
  const bool applied = co_await std::move(apply);
  if (!applied) throw files::MessageException(currentAppLocalizations().loadingFailed());
  co_return stored;
}

QCoro::Task<Profile> SubscriptionSync::sync() {
  SubscribeResponse info = co_await p_.subscribe->fetchSubscribeInfo();
  const QString url = info.data.subscribeUrl.value_or(QString()).trimmed();
  if (url.isEmpty()) throw files::MessageException(currentAppLocalizations().cannotGetConfigError());
  Profile base = co_await readSubscriptionProfile();
  std::optional<QString> saved = base.url.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(base.url);
  if (!saved) base.url = url;
  std::optional<Profile> downloaded = co_await fetchProfile(url, base, saved);
  if (!downloaded) throw files::MessageException(currentAppLocalizations().cannotGetConfigError());
  auto persist = persistAndApply(*downloaded);
  Profile applied = co_await std::move(persist);
  co_return applied;
}

}  // namespace ks::account
