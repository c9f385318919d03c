/*
 * Finds the update document and turns it into a release record for the running version.
 * checkForUpdate calls checkAppUpdate, which picks the source and has fetchUpdateJson read it,
 * either by plain request or by DNS lookup. AccountClientView lets the lookup code use the account
 * client through the general HTTP interface. Inside, failures travel as exceptions; the two public
 * methods turn them into an empty result.
 */
#include "verdane/common/panel/update_check.h"

#include "verdane/common/panel/api_service.h"
#include "verdane/common/panel/app_update.h"
#include "verdane/common/panel/config_service.h"
#include "verdane/common/panel/dns_txt.h"
#include "verdane/common/panel/oss_config_codec.h"

namespace ks::panel {

namespace {

// Requests through the account client without the account token; its time-outs, replays and
// failover apply, every status is a reply.
class AccountClientView : public files::HttpClient {
 public:
  explicit AccountClientView(ApiService& api) : api_(api) {}
  QCoro::Task<files::HttpReply> get(QUrl url, files::HttpHeaders headers) override {
    files::HttpRequest request;
    request.url = std::move(url);
    request.headers = std::move(headers);
    return send(std::move(request));
  }
  QCoro::Task<files::HttpReply> send(files::HttpRequest request) override {
    ApiRequest r;
    r.method = request.method;
    r.path = request.url.toString(QUrl::FullyEncoded);
    r.headers = request.headers;
    r.acceptAnyStatus = request.acceptAnyStatus;
    r.connectTimeoutMs = request.connectTimeoutMs;
    r.receiveTimeoutMs = request.receiveTimeoutMs;
    r.extras->noToken = true;
    ApiReply reply = co_await api_.send(std::move(r));
    // Hands on the raw body, not the parsed JSON, because callers of the general interface decode
    // the bytes themselves.
    co_return files::HttpReply{reply.status, reply.raw, reply.headers};
  }

 private:
  ApiService& api_;
};

}  // namespace

UpdateCheck::UpdateCheck(Parts parts)
    : parts_(std::move(parts)), dnsClient_(parts_.api ? std::make_unique<AccountClientView>(*parts_.api) : nullptr) {}

UpdateCheck::~UpdateCheck() = default;

QCoro::Task<std::optional<Json>> UpdateCheck::fetchUpdateJson(QString source) {
  source = source.trimmed();
  if (source.isEmpty()) co_return std::nullopt;
  // Whatever lacks a web scheme is taken as a DNS name whose TXT records carry the document.
  if (!source.startsWith(QLatin1String("http://")) && !source.startsWith(QLatin1String("https://"))) {
    if (!dnsClient_) co_return std::nullopt;
    // The account client's own time-outs (30 s connect, 35 s receive).
    const ApiRequest defaults;
    const DohLookup first{aliDnsResolver(), defaults.connectTimeoutMs, defaults.receiveTimeoutMs, true};
    const DohLookup second{cloudflareResolver(), defaults.connectTimeoutMs, defaults.receiveTimeoutMs, true};
    std::optional<Json> payload = co_await raceTxtPayload(*dnsClient_, first, second, source);
    co_return payload;
  }
  ApiRequest request;
  request.path = source;
  request.headers = {{"accept", "application/json"}};
  request.extras->noToken = true;  // the update source is not the panel
  ApiReply reply = co_await parts_.api->send(std::move(request));
  if (reply.body.is_null()) co_return std::nullopt;
  co_return parseOssRemoteJson(reply.body);
}

QCoro::Task<std::optional<Json>> UpdateCheck::checkAppUpdate() {
  try {
    // The configuration is fetched only when none is loaded yet. A failure is swallowed here,
    // since the built-in source can still answer.
    if (parts_.config && !parts_.config->remoteConfig()) {
      try {
        auto fetch = parts_.config->fetchConfig(false);
        co_await std::move(fetch);
      } catch (...) {
      }
    }
    std::optional<Json> embedded;
    QString updateUrl;
    if (parts_.config && parts_.config->remoteConfig()) {
      // The reference is used only inside this block, which does not suspend. The values needed
      // later are copied out, so a configuration replaced during a request below cannot leave them
      // dangling.
      const RemoteConfig& config = *parts_.config->remoteConfig();
      // An empty map counts as no embedded update, so the search goes on to the built-in source.
      if (config.appUpdate && config.appUpdate->is_object() && !config.appUpdate->empty()) embedded = config.appUpdate;
      updateUrl = config.updateUrl.trimmed();
    }
    if (!updateUrl.isEmpty()) {
      auto fetch = fetchUpdateJson(updateUrl);
      std::optional<Json> document = co_await std::move(fetch);
      // A document that was read settles the check, even if it holds nothing for this platform.
      // Only an absent one leads on to the embedded map.
      if (document) co_return updateInfoOrNull(extractPlatformSpecificUpdateInfo(*document));
    }
    if (embedded) co_return updateInfoOrNull(extractPlatformSpecificUpdateInfo(*embedded));
    auto fetch = fetchUpdateJson(parts_.builtInSource);
    std::optional<Json> document = co_await std::move(fetch);
    if (!document) co_return std::nullopt;
    co_return updateInfoOrNull(extractPlatformSpecificUpdateInfo(*document));
  } catch (...) {
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<Json>> UpdateCheck::checkForUpdate(QString localVersion) {
  try {
    auto check = checkAppUpdate();
    // checkAppUpdate already swallows its own failures; the try here also covers the version
    // comparison.
    std::optional<Json> info = co_await std::move(check);
    if (!info) co_return std::nullopt;
    co_return releaseForUpdate(*info, localVersion);
  } catch (...) {
  }
  co_return std::nullopt;
}

}  // namespace ks::panel
