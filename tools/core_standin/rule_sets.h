#pragma once
// The stand-in's rule sets and geo files. "ruleSet.compile" (with a "url": after downloading it
// under the name) reads a rule provider's source in the
// rule-provider folder, tells its behaviour and format, and writes a compiled copy ("<name>.mrs":
// one Zstandard frame of a small header and the rules) for a domain or address set;
// "ruleSet.dump" reads a compiled copy (or a plain source) back as YAML. "geo.update" fetches a
// geo file from the configuration's "geox-url" into the data folder and reports the outcome as a
// "geoUpdate" push. Every path stays inside the data folder.
#include "platform/base/json.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace standin {

// A compiled rule set: "KRS1", one behaviour byte (0 domain, 1 ipcidr, 2 classical), the rules
// one a line; the whole compressed as one Zstandard frame.
QByteArray encodeRuleSet(const QString& behavior, const QStringList& rules);
// The behaviour and rules of a frame; none for anything that is not one.
std::optional<std::pair<QString, QStringList>> decodeRuleSet(const QByteArray& bytes);

// The entries of a source: the "payload" list of YAML, else one rule a line ('#' comments and
// blank lines dropped). Its behaviour: ipcidr when every entry is an address range, domain when
// none has a comma, else classical.
QStringList ruleSetEntries(const QByteArray& source, bool* yaml = nullptr);
QString ruleSetBehavior(const QStringList& entries);

class StandinRuleSets {
 public:
  void setHome(const QString& homeDir) { home_ = homeDir; }
  // {"behavior", "format"}; writes the compiled copy beside the source when it is not classical.
  // A missing source is told from its name or `url` alone, and nothing is written.
  ks::Json compile(const QString& name, const QString& url = {});
  // With a URL: downloads the set, stores it under `name` and then compiles it, answering as
  // `compile` does. A failed download or an empty body leaves the stored files as they were.
  void compileFrom(const QString& name, const QString& url, std::function<void(const ks::Json&)> answer,
                   std::function<void(QString, QString)> refused);
  // YAML with the set's "payload"; the path must be inside the data folder.
  QString dump(const QString& path) const;

  // The URLs of the geo files by wire name ("mmdb", "asn", "geoip", "geosite"), from the config.
  void setGeoUrls(const ks::Json& geoxUrl);
  // Replies at once (`accepted` or `refused`), then pushes the outcome through `push`.
  void updateGeo(const QString& type, std::function<void()> accepted, std::function<void(QString, QString)> refused,
                 std::function<void(const ks::Json&)> push);

 private:
  QString home_;
  ks::Json geoUrls_ = ks::Json::object();
  QNetworkAccessManager network_;
};

}  // namespace standin
