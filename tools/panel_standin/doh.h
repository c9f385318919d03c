#pragma once
// The stand-in's DNS-over-HTTPS resolvers that misbehave, and the release document served in TXT
// records. "/resolve" and "/dns-query" answer every name the panel knows (panel.cpp);
// "/doh/<behaviour>/resolve" and "/doh/<behaviour>/dns-query" answer as a resolver that fails
// ("fail": HTTP 503), knows no name ("nxdomain": DNS status 3) or never answers ("hold").
#include "tools/panel_standin/http_server.h"
#include <optional>

namespace panelstandin {

// The answer of a misbehaving resolver path; none for any other path.
std::optional<HttpResponse> misbehavingResolver(const QString& path);
// The release document of names that begin with "update.": a version far ahead of the app's.
QByteArray releaseDocument(const QString& httpsBase);

}  // namespace panelstandin
