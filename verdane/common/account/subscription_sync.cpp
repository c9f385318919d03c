#include "verdane/common/account/subscription_sync.h"
#include "platform/base/throw_stacks.h"

#include <QUrl>
#include <qcoro/qcorofuture.h>

#include "platform/base/async.h"
#include "platform/base/logger.h"
#include "platform/runtime/runtime.h"
#include "verdane/common/account/subscribe.h"
#include "verdane/common/panel/api_service.h"
#include "verdane/common/panel/ppanel_http.h"

namespace ks::account {

Profile SubscriptionSync::defaultSubscriptionProfile() {
  Profile p;
  p.id = Profile::kPanelSubscriptionId;
  p.type = ProfileType::url;
  p.autoUpdateDuration = std::chrono::seconds(86400);
  p.autoUpdate = true;
  return p;
}

QStringList SubscriptionSync::ppanelSubscribeUrlAlternates(const QString& url) const {
  panel::ApiService& api = *p_.api;
  if (!api.isPpanel() || !api.ppanel().ppanelUserSubscribeRow || api.clientBaseUrl().trimmed().isEmpty()) return {};
  QStringList hosts;
  for (const QString& h : p_.remoteHosts ? p_.remoteHosts() : QStringList()) {
    const QString host = apiHostOfLooseUrl(h);
    if (!host.isEmpty() && !hosts.contains(host)) hosts.append(host);
  }
  QStringList out = resolveSubscribeUrlCandidates(api.clientBaseUrl(), hosts, *api.ppanel().ppanelUserSubscribeRow,
                                                  (p_.siteData ? p_.siteData() : std::nullopt).value_or(Json(nullptr)));
  out.removeAll(url.trimmed());
  return out;
}

namespace {

// "https://" in front unless the text names http or https.
QUrl looseWebUrl(const QString& text) {
  QString t = text.trimmed();
  if (!t.startsWith(QLatin1String("http://")) && !t.startsWith(QLatin1String("https://"))) t.prepend("https://");
  return QUrl(t);
}

// Awaits the task for at most ms; throws TimeoutError past it (the work is left to finish).
template <class T>
QCoro::Task<T> within(QCoro::Task<T> task, rt::Millis ms) {
  rt::Future<T> work = rt::toFuture(std::move(task));
  rt::Completer<T> done;
  work.onSettled([done, work]() mutable {
    if (done.isCompleted()) return;
    if (work.hasError()) done.completeError(work.error());
    else done.complete(work.get());
  });
  rt::Timer timer = rt::Timer::once(ms, [done]() mutable {
    if (!done.isCompleted()) done.completeError(std::make_exception_ptr(TimeoutError(QStringLiteral("timed out"))));
  });
  rt::Future<T> settled = done.future();
  T value = co_await settled;
  co_return value;
}

}  // namespace

bool SubscriptionSync::shouldTryApiDomainFallback(const QString& url) const {
  const panel::ApiService& api = *p_.api;
  if (api.isPpanel() || url.trimmed().isEmpty()) return false;
  const QString base = api.baseUrl().value_or(QString()).trimmed();
  if (base.isEmpty()) return false;
  const QString host = QUrl(url).host();
  const QString apiHost = looseWebUrl(base).host();
  return !host.isEmpty() && !apiHost.isEmpty() && host != apiHost;
}

QString SubscriptionSync::replaceSubscribeUrlDomain(const QString& url) const {
  const QString base = p_.api->baseUrl().value_or(QString()).trimmed();
  if (url.isEmpty() || base.isEmpty()) return url;
  const QUrl from(url);
  const QUrl api = looseWebUrl(base);
  for (const QUrl* parsed : {&from, &api})
    if (!parsed->isValid()) {
      commonPrint().log(QStringLiteral("URL解析失败: ") + parsed->errorString(), LogLevel::info);
      return url;
    }
  if (from.host().isEmpty() || api.host().isEmpty()) return url;
  // A port equal to the scheme's default counts as none.
  auto portOf = [](const QUrl& u) {
    const int p = u.port();
    const int standard = u.scheme() == QLatin1String("http") ? 80 : u.scheme() == QLatin1String("https") ? 443 : -1;
    return p == standard ? -1 : p;
  };
  if (from.host() == api.host() && portOf(from) == portOf(api)) return url;
  QUrl moved;
  moved.setScheme(api.scheme().isEmpty() ? from.scheme() : api.scheme());
  moved.setHost(api.host());
  moved.setPort(portOf(api));
  moved.setPath(from.path(QUrl::FullyEncoded), QUrl::TolerantMode);
  if (from.hasQuery()) moved.setQuery(from.query(QUrl::FullyEncoded));
  if (!from.fragment().isEmpty()) moved.setFragment(from.fragment(QUrl::FullyEncoded));
  return moved.toString(QUrl::FullyEncoded);
}

QCoro::Task<Profile> SubscriptionSync::fetchOne(QString url, Profile base) {
  base.type = ProfileType::url;
  base.url = url;
  auto update = within(files::updateProfile(base, p_.validate, p_.download), kFetchOneBoundMs);
  Profile updated = co_await std::move(update);
  co_return updated;
}

QCoro::Task<Profile> SubscriptionSync::fetchProfileYaml(QString url, Profile base) {
  std::exception_ptr failure;
  try {
    auto first = fetchOne(url, base);
    Profile updated = co_await std::move(first);
    co_return updated;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!shouldTryApiDomainFallback(url)) std::rethrow_exception(failure);
  const QString moved = replaceSubscribeUrlDomain(url);
  if (moved.isEmpty() || moved == url) std::rethrow_exception(failure);
  commonPrint().log(QStringLiteral("订阅 URL 拉取失败，尝试 API 域回退: ") + QUrl(url).host() + QStringLiteral(" -> ") +
                    QUrl(moved).host());
  auto second = fetchOne(moved, base);
  Profile updated = co_await std::move(second);
  co_return updated;
}

QCoro::Task<std::optional<Profile>> SubscriptionSync::fetchProfile(QString subscribeUrl, Profile base,
                                                                   std::optional<QString> savedUrl) {
  const QStringList candidates = candidateSubscribeUrls(ppanelSubscribeUrlAlternates(subscribeUrl), subscribeUrl, savedUrl);
  if (candidates.isEmpty()) co_return std::nullopt;
  std::exception_ptr last;
  for (const QString& url : candidates) {
    if (url != subscribeUrl.trimmed()) commonPrint().log(QStringLiteral("[订阅] 尝试备用订阅 URL"));
    try {
      auto update = fetchProfileYaml(url, base);
      std::optional<Profile> updated = co_await std::move(update);
      co_return updated;
    } catch (...) {
      last = std::current_exception();
      // The URL carries the subscription token; the logger masks every URL before it is written.
      commonPrint().log(QStringLiteral("[订阅] 拉取节点配置失败 url=") + url + QStringLiteral(": ") + currentExceptionText() +
                            QStringLiteral("\n") + failureStackTrace(last),
                        LogLevel::warning);
    }
  }
  commonPrint().log(QStringLiteral("[订阅] 全部候选订阅 URL 均失败（共 %1 个）: ").arg(candidates.size()) + rt::errorText(last),
                    LogLevel::warning);
  std::rethrow_exception(last);
}

}  // namespace ks::account
