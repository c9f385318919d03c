#include "verdane/common/panel/more_links.h"
#include "platform/base/logger.h"
#include "platform/runtime/runtime.h"
#include "verdane/common/panel/oss_config_codec.h"
#include "verdane/l10n/app_localizations.h"

namespace ks::panel {

namespace {

std::optional<MoreLinkConfig> readMoreLinks(const std::optional<Json>& map) {
  if (!map) return std::nullopt;
  try {
    return MoreLinkConfig::fromJson(*map);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// One resolver with a client of its own, closed when the lookup ends.
QCoro::Task<std::optional<MoreLinkConfig>> lookupMoreLinks(HttpClientFactory makeClient, DohLookup lookup, QString name) {
  try {
    std::unique_ptr<files::HttpClient> client = makeClient();
    auto payload = co_await lookupTxtPayload(*client, std::move(lookup), std::move(name));
    co_return readMoreLinks(payload);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

struct Race {
  rt::Completer<std::optional<MoreLinkConfig>> done;
  int finished = 0;
};

QCoro::Task<> runInRace(std::shared_ptr<Race> race, HttpClientFactory makeClient, DohLookup lookup, QString name) {
  auto result = co_await lookupMoreLinks(std::move(makeClient), std::move(lookup), std::move(name));
  ++race->finished;
  if (race->done.isCompleted()) co_return;  // the other lookup answered first
  if (result) race->done.complete(std::move(result));
  else if (race->finished == 2) race->done.complete(std::optional<MoreLinkConfig>());
}

QCoro::Task<std::optional<MoreLinkConfig>> fromDns(HttpClientFactory makeClient, QString name, MoreLinkResolvers resolvers) {
  auto race = std::make_shared<Race>();
  auto future = race->done.future();
  DohLookup first{resolvers.first, kMoreLinkConnectTimeoutMs, kMoreLinkReceiveTimeoutMs, false};
  DohLookup second{resolvers.second, kMoreLinkConnectTimeoutMs, kMoreLinkReceiveTimeoutMs, true};
  rt::spawn(runInRace(race, makeClient, first, name), QStringLiteral("More links DNS lookup"));
  rt::spawn(runInRace(race, makeClient, second, name), QStringLiteral("More links DNS lookup"));
  co_return co_await future;
}

QCoro::Task<MoreLinkConfig> fromUrl(HttpClientFactory makeClient, QString url) {
  std::unique_ptr<files::HttpClient> client = makeClient();
  files::HttpRequest request;
  request.url = QUrl(url);
  request.connectTimeoutMs = kMoreLinkConnectTimeoutMs;
  request.sendTimeoutMs = kMoreLinkConnectTimeoutMs;  // connect and send share one bound
  request.receiveTimeoutMs = kMoreLinkReceiveTimeoutMs;
  request.acceptAnyStatus = true;
  const files::HttpReply reply = co_await client->send(std::move(request));
  const auto& l10n = currentAppLocalizations();
  if (reply.status != 200)
    throw AppException(QStringLiteral("more_links"), l10n.serverReturnedError() + QStringLiteral(": ") +
                                                         QString::number(reply.status));
  const auto map = parseOssRemoteJson(Json(toStd(QString::fromUtf8(reply.body))));
  if (!map) throw AppException(QStringLiteral("more_links"), l10n.configParseFailed());
  co_return MoreLinkConfig::fromJson(*map);
}

QString failureText(const std::exception& e) {
  if (const auto* app = dynamic_cast<const AppException*>(&e)) return app->message();
  return QString::fromUtf8(e.what());
}

}  // namespace

QCoro::Task<std::optional<MoreLinkConfig>> fetchMoreLinkConfig(HttpClientFactory makeClient, QString source,
                                                               MoreLinkResolvers resolvers) {
  if (source.isEmpty()) co_return std::nullopt;
  if (!source.startsWith(QLatin1String("http://")) && !source.startsWith(QLatin1String("https://"))) {
    auto looking = fromDns(std::move(makeClient), std::move(source), std::move(resolvers));
    std::optional<MoreLinkConfig> config = co_await std::move(looking);
    co_return config;
  }
  try {
    auto fetching = fromUrl(std::move(makeClient), std::move(source));
    std::optional<MoreLinkConfig> config = co_await std::move(fetching);
    co_return config;
  } catch (const std::exception& e) {
    commonPrint().log(QStringLiteral("获取更多链接配置失败: ") + failureText(e), LogLevel::info);
  }
  co_return std::nullopt;
}

}  // namespace ks::panel
