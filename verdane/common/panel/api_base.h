#pragma once
// The text forms of panel hosts: the API root of a host entry, the canonical API base under
// which bases are compared and stored, and the PPanel base form.
#include <QString>

namespace ks::panel {

// After "http(s)://", a "/" follows the host; without a scheme, any "/".
bool hostEntryHasPath(const QString& s);
// "https://" added unless the text has a web scheme.
QString httpsOrigin(const QString& s);
// An entry with a path as it stands; else origin + "/api/v1" (V2Board) or "/v1" (PPanel).
QString apiRootForHostEntry(const QString& entry, bool ppanel);
// Trimmed, trailing slashes removed; the PPanel form for PPanel.
QString canonicalApiBaseUrl(const QString& url, bool ppanel);
// Trimmed; a base naming an API path kept (with "/"), else scheme://host[:port]/v1/.
QString normalizePpanelApiBase(const QString& base);
// The path of a base without trailing slashes ("/v1"), empty when none.
QString apiPathPrefixFromBase(const QString& base);
QString ppanelApiRootForOrigin(const QString& origin);
// base (one trailing "/" dropped) + "/common/site/config".
QString siteConfigUrl(const QString& base);
QString removeTrailingSlashes(QString s);

}  // namespace ks::panel
