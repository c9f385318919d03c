#pragma once
// Reader state shared by every module dialect (one instance per module text).
#include "verdane/common/modules/mitm_module.h"
#include "platform/base/regex.h"
#include <QRegularExpression>
#include <QSet>

namespace ks::mitm_detail {

struct Token {
  QString text;
  qsizetype end = 0;
};

struct ScriptReading {
  QString name;
  OrderedMap<QString, QString> params;
  QString type;
};

QStringList splitLines(const QString& text);
bool isCommentLine(const QString& line);
QString unquote(const QString& text);
QStringList splitArguments(const QString& text);
std::optional<QList<Token>> tokens(const QString& text);
std::optional<OrderedMap<QString, QString>> scriptParams(const QString& text);
std::optional<ScriptReading> scriptLine(const QString& line);
QStringList ruleParts(const QString& line);
QStringList splitRule(const QString& text, bool nested);
std::optional<QString> cidr(const QString& text);
std::optional<QString> portRange(const QString& text);
bool validPorts(const QString& text);
QString userAgentHead(const QString& pattern);
std::optional<QString> rejectAction(const QString& policy);
bool isRejectRewrite(const QString& action);
QString sha1Hex(const QString& text);
QString sha256Hex(const QByteArray& bytes);
QString inlineSetName(const QString& name);
// An inline classical rule provider holding the given rule lines.
Json inlineDefinition(const QStringList& lines);
QStringList splitTrimmed(const QString& text, QChar sep);

const QRegularExpression& sectionPattern();
const QRegularExpression& appOnlySection();

class ModuleParser {
 public:
  ModuleParser(MitmRequirementEnvironment env, OrderedMap<QString, QString> resources,
               OrderedMap<QString, QString> arguments)
      : env_(std::move(env)), resources_(std::move(resources)), arguments_(std::move(arguments)) {}

  MitmModuleContent parse(const QString& text);
  MitmModuleContent parseStash(const Json& doc, const QString& text);

 private:
  friend struct DialectAccess;
  // frame
  void readLine(const QString& section, const QString& line, const QString& raw);
  QString substitute(const QString& line) const;
  QString valueOf(const MitmModuleArgument& a) const;
  std::optional<QString> resource(const QString& key);
  void skip(const QString& reason);
  MitmModuleContent content();

  // declarations and section readers
  void readDeclarations(const QStringList& lines);
  void readMeta(const QString& text);
  void readGeneral(const QString& line);
  void readHost(const QString& line);
  void readMitm(const QString& section, const QString& line);
  QStringList skipVerifyHostname();
  void readScript(const QString& line, const QString& raw);
  void addScript(const QString& name, const QString& source, const OrderedMap<QString, QString>& fields,
                 const OrderedMap<QString, QString>& extra = {});
  void declareScript(const std::optional<QString>& type, const QString& line);
  std::optional<Json> objectArgument(const std::optional<QString>& text) const;
  QString inlineScript(const QString& text);
  void readMapLocal(const QString& line);
  void addMapLocal(const QString& pattern, OrderedMap<QString, QString> params,
                   const std::optional<QString>& head = std::nullopt, bool request = false);
  void readIpRewrite(const QString& line);

  // rules
  void readRule(const QString& section, const QString& line);
  struct Translated {
    QString text;
    bool noResolve = false;
  };
  std::optional<Translated> translateRule(const QString& type, const QString& value, const QStringList& options,
                                          bool nested = false);
  std::optional<QStringList> operands(const QString& value) const;
  std::optional<QString> target(const QString& policy);
  void readRuleSet(const QString& section, const QString& source, const QString& policy, const QStringList& options,
                   bool domainSet = false);

  // Loon
  void readLoonRewrite(const QString& line);
  void readLoonMock(const QString& pattern, const QList<Token>& rest, bool request);
  void readLoonConditional(const QString& line);
  void readLoonRemoteRule(const QString& section, const QString& line);
  std::optional<MitmModuleArgument> loonArgument(const QString& line) const;
  void readLoonTriggeredScript(const QRegularExpressionMatch& m, const QString& raw);

  // Quantumult X
  bool readQuantumultX(const QString& line);
  void readQxRewrite(const QString& line);
  void readQxTask(const QString& line);
  void readQxFilter(const QString& line);
  void readQxMitm(const QString& line);

  // Stash
  QString stashText(const Json& value) const;
  void readStashArguments(const Json& value);
  void readStashRuleProviders(const Json& value);
  void readStashHttp(const Json& http, const Json& scriptProviders);
  void readStashScript(const Json& item, bool cron, const Json& scriptProviders);
  void readStashMock(const Json& item);
  void readStashUrlRewrite(const QString& line);
  void readStashHeaderRewrite(const QString& line);
  void readStashBodyRewrite(const QString& line);
  void readStashDns(const Json& dns, const QString& text);

  bool loonFlavoured() const;

  MitmRequirementEnvironment env_;
  OrderedMap<QString, QString> resources_;
  OrderedMap<QString, QString> arguments_;
  OrderedMap<QString, QString> meta_;
  QList<MitmModuleArgument> declaredArgs_, inputArgs_, yamlArgs_;
  MitmModuleContent c_;
  std::optional<std::pair<QString, QString>> skipVerify_;
  OrderedMap<QString, Json> ruleProviders_;
  QSet<QString> declaredRuleSets_;
  OrderedMap<QString, QStringList> ruleSetPayloads_;
  OrderedMap<QString, QString> providerRenames_;
  QSet<QString> seenSections_, generalKeys_;
  MitmNetworkRecorder net_;
  int lineNo_ = 0;
  QString lineText_;
};

}  // namespace ks::mitm_detail
