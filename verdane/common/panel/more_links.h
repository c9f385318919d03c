#pragma once
// The operator's "More" link groups: fetched from the URL or DNS name the remote configuration
// names, each try with a short-lived client of its own (no account token, replays or failover).
#include "verdane/common/panel/dns_txt.h"
#include "verdane/models/app/remote_config.h"
#include "verdane/models/app/files/http_fetch.h"
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::panel {

// Makes a new client with the app's proxy rule; the caller owns and closes it.
using HttpClientFactory = std::function<std::unique_ptr<files::HttpClient>()>;

// The two resolvers raced for a DNS source, first without the "accept" header.
struct MoreLinkResolvers {
  DohResolver first = aliDnsResolver();
  DohResolver second = cloudflareResolver();
};

inline constexpr qint64 kMoreLinkConnectTimeoutMs = 8000;
inline constexpr qint64 kMoreLinkReceiveTimeoutMs = 10000;

// The link groups of source ("http(s)://..." or a DNS name), or none: an empty source, any
// failure (a URL's failure is logged at information level) and an unreadable document.
QCoro::Task<std::optional<MoreLinkConfig>> fetchMoreLinkConfig(HttpClientFactory makeClient, QString source,
                                                               MoreLinkResolvers resolvers = {});

}  // namespace ks::panel
