#pragma once
// Naming rules shared by every way proxies enter the custom-proxy table (share links, foreign
// configuration import, copying a running proxy), the name checks of the custom-proxy list, and
// the import that matches incoming proxy definitions against the stored ones. Pure functions.
#include "verdane/models/config/custom_profile.h"
#include "verdane/models/config/custom_proxy.h"
#include <QSet>

namespace ks {

// A definition entry as text: strings as they are, other values in their JSON form, "" when absent.
QString definitionText(const Json& definition, const char* key);

// The issues of one custom proxy's name (empty, reserved, taken by a group or by another proxy of
// `others`) followed by the core's rejection when `coreError` is given.
QList<CustomIssue> customProxyIssues(const CustomProxy& proxy, const QSet<QString>& groupNames,
                                     const QList<CustomProxy>& others,
                                     const std::optional<QString>& coreError = std::nullopt);

// The definition decoded from an edited share link, keeping the entries a user added by hand to
// the previous definition (those the previous link did not produce) while the type is unchanged.
Json withUnlinkedFields(const Json& updated, const std::optional<Json>& previousLink, const Json& previous);

// `name`, else `name`-01, -02, ... : the first not in `taken`, which is added to it.
QString freeProxyName(const QString& name, QSet<QString>& taken);
// `name`, "-" and the number left-padded with "0" to at least two digits.
QString numberedName(const QString& name, int number);
// The name a decoded or imported definition is to bear: its trimmed name, or its server (else its
// type) when the name is empty or only a dash and digits.
QString linkProxyName(const Json& definition);

// What an import decided for its incoming proxy definitions.
struct ProxyImportResult {
  QList<Json> added;                     // new definitions to store, named, without "dialer-proxy"
  OrderedMap<QString, QString> dialers;  // final proxy name to its dialer's final name
  QStringList extraNames;                // final name of each extra entry, by position
  OrderedMap<QString, QString> renames;  // name as received to final name; the first mapping wins
};

// Matches `incoming` against `existing` (by content, then by identity: name, type, server, port and
// credentials), names the new ones so that they collide with nothing (`reserved`: group names that
// proxies must not take) and makes the names of `extra` entries unique along with them.
ProxyImportResult importProxies(const QList<Json>& incoming, const QList<Json>& existing,
                                const QSet<QString>& reserved, const QList<Json>& extra = {});

// One proxy copied into the local proxies: the definition to store (none when an equal proxy is
// stored already) and its final name. Its dialer is not carried over.
struct SingleProxyImport {
  std::optional<Json> definition;
  QString name;
};
SingleProxyImport importProxy(const Json& definition, const QList<Json>& existing, const QSet<QString>& groupNames);

// A definition map in a form equal for equal content whatever the order of its keys.
std::string canonicalDefinition(const Json& definition);

}  // namespace ks
