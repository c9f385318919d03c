#pragma once
// Filling a custom profile from a configuration file written for another client: a pure reader
// that resolves every name against what the app stores and writes nothing, and the naming of
// proxies read from share links.
#include "verdane/models/app/app_enums.h"
#include "verdane/models/config/custom_proxy.h"
#include "verdane/models/config/profile_overrides.h"
#include "verdane/models/config/proxy_group.h"
#include "verdane/models/config/rule.h"
#include <QSet>

namespace ks {

// A stored source: the age key (empty for rule providers) and the URL.
struct ImportSource {
  QString ageSecretKey;
  QString url;
  KS_RECORD(ImportSource, KS_F(ageSecretKey), KS_F(url))
};

// What the app already stores, as far as an import must keep clear of it or reuse it.
struct CustomImportApp {
  QSet<QString> groupNames;                        // proxy group names of the other profiles
  QSet<QString> profileLabels;                     // labels used by profiles
  OrderedMap<ImportSource, QString> profileSources;  // stored url profiles' sources to labels
  QList<Json> proxies;                             // stored custom proxy definitions
  QSet<QString> ruleProviderLabels;
  OrderedMap<ImportSource, QString> ruleProviderSources;
};

struct CustomImportInput {
  CustomImportApp app;
  QByteArray bytes;
};

// One provider of the file that needs a new stored item: remote (url), inline (content) or neither.
struct ImportEntry {
  QString ageSecretKey;
  QString content;
  QString label;
  QString url;
  KS_RECORD(ImportEntry, KS_F(ageSecretKey), KS_F(content), KS_F(label), KS_F(url))
};

struct CustomProfileImport {
  QList<ImportEntry> profiles;       // proxy providers needing a new profile
  QList<ImportEntry> ruleProviders;  // rule providers needing a new stored rule provider
  QList<Json> proxies;               // new custom proxy definitions
  OrderedMap<QString, QString> dialers;
  QList<ProxyGroup> groups;
  QList<Rule> rules;  // SUB-RULE rules removed
  ProfileOverrides overrides;
  int64_t droppedSubRules = 0;
};


// Why an import failed: the issue, the section, provider, group or rule that failed, and the
// compact error text of a failed entry.
class CustomImportException : public AppException {
 public:
  CustomImportException(CustomImportIssue issue, QString key = {}, QString detail = {});
  CustomImportIssue issue() const { return issue_; }
  const QString& key() const { return key_; }
  const QString& detail() const { return detail_; }
  QString toString() const;

 private:
  CustomImportIssue issue_;
  QString key_;
  QString detail_;
};

// Reads the file against the stored names. Throws CustomImportException; other failures of a
// called decoder pass unchanged. Pure, so it can run in a background worker.
CustomProfileImport readCustomProfileImport(const CustomImportInput& input);

// Custom proxies with new ids for share-link definitions, each under a name free of built-in
// outbounds, group names and the existing proxies' names (and of each other).
QList<CustomProxy> importedCustomProxies(const QList<Json>& definitions, const QList<CustomProxy>& existing,
                                         const QSet<QString>& groupNames);

}  // namespace ks
