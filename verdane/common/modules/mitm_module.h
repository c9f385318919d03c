#pragma once
// Rewrite modules: Surge-style sections, Loon plugins, Quantumult X snippets and
// Stash-style YAML overrides, all read into one record in the core's own line formats.
// Reading never fails on module content: whatever cannot be carried over becomes one
// skip marker that says which line and why.
#include "platform/base/record.h"
#include "verdane/common/modules/mitm_network.h"
#include "verdane/common/modules/mitm_requirement.h"
#include "verdane/models/config/mitm.h"
#include <QStringList>
#include <functional>
#include <optional>

namespace ks {

enum class MitmModuleArgumentType { input, select, toggle };
KS_ENUM(MitmModuleArgumentType, KS_E(input), KS_E(select), KS_E(toggle))

struct MitmModuleArgument {
  QString name;
  QString defaultValue;
  MitmModuleArgumentType type = MitmModuleArgumentType::input;
  std::optional<QString> label;
  bool numeric = false;
  KS_RECORD(MitmModuleArgument, KS_F(name), KS_F(defaultValue), KS_F(type), KS_F(label), KS_F(numeric))
};

// One item that was not carried over: the 1-based line it came from (0 for YAML items
// and for the module as a whole), what it said, and why it was left out.
struct MitmModuleSkip {
  int line = 0;
  QString text;
  QString reason;
  KS_RECORD(MitmModuleSkip, KS_F(line), KS_F(text), KS_F(reason))
};

struct MitmModuleContent {
  std::optional<QString> name;
  std::optional<QString> description;
  std::optional<QString> system;
  QStringList insertedHostnames;
  QStringList appendedHostnames;
  QStringList urlRewrites;
  QStringList headerRewrites;
  QStringList bodyRewrites;
  QStringList mapLocals;
  QStringList requestBodyMocks;
  QStringList clientSourceAddresses;
  QStringList skipVerifyHostnames;
  QStringList scripts;
  QStringList declaredScripts;
  QStringList rules;
  OrderedMap<QString, Json> ruleProviders;
  OrderedSet<QString> exits;
  MitmNetwork network;
  OrderedSet<QString> resourceUrls;
  OrderedMap<QString, QString> inlineResources;
  QList<MitmModuleSkip> skipped;
  bool h2 = false;
  KS_RECORD(MitmModuleContent, KS_F(name), KS_F(description), KS_F(system), KS_F(insertedHostnames),
            KS_F(appendedHostnames), KS_F(urlRewrites), KS_F(headerRewrites), KS_F(bodyRewrites), KS_F(mapLocals),
            KS_F(requestBodyMocks), KS_F(clientSourceAddresses), KS_F(skipVerifyHostnames), KS_F(scripts),
            KS_F(declaredScripts), KS_F(rules), KS_F(ruleProviders), KS_F(exits), KS_F(network), KS_F(resourceUrls),
            KS_F(inlineResources), KS_F(skipped), KS_F(h2))

  // Every MITM entry, list by list in the core's list order.
  QStringList lines() const;
  MitmRules mitm() const;
  bool isEmpty() const;
  bool asksConsent() const;
  // What a consent answer covers: a digest (64 hex digits) of the scripts, the hosts whose
  // certificates are not verified, the client source addresses and the network changes.
  QString consentDigest() const;
};

MitmModuleContent parseMitmModule(const QString& text, const OrderedMap<QString, QString>& arguments,
                                  const OrderedMap<QString, QString>& resources = {});
// The same with a given environment of facts (the configuration builder and tests).
MitmModuleContent parseMitmModule(const QString& text, const OrderedMap<QString, QString>& arguments,
                                  const OrderedMap<QString, QString>& resources,
                                  const MitmRequirementEnvironment& environment);

bool isMitmResourceUrl(const QString& text);
// The parsed document when the text is a Stash-style YAML module, else none.
std::optional<Json> mitmStashOverride(const QString& text);

// Line-field quoting of every core line the engine writes.
QString mitmField(const QString& text);
QString mitmQuoted(const QString& text);

// Provider name of a rule-set source: "mitm-" and 12 hex digits of its SHA-1.
QString mitmRuleSetName(const QString& text);

// The nine lists in the core's order, with the h2 flag.
MitmRules mitmRulesOf(const QStringList& hostname, const QStringList& urlRewrite, const QStringList& headerRewrite,
                      const QStringList& bodyRewrite, const QStringList& mapLocal, const QStringList& requestBodyMock,
                      const QStringList& clientSourceAddress, const QStringList& skipVerifyHostname,
                      const QStringList& script, bool h2);

struct MitmMergeResult {
  OrderedSet<QString> exits;
  MitmRules mitm;
  MitmNetwork network;
  OrderedMap<QString, Json> ruleProviders;
  QStringList rules;
};

MitmMergeResult mergeMitmModules(const QStringList& hostnames, const QList<MitmModuleContent>& contents);
QStringList mitmRulesWithExits(const QStringList& rules, const OrderedSet<QString>& exits,
                               const std::function<QString(const QString&)>& resolve);

}  // namespace ks
