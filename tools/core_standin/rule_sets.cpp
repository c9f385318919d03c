/*
 * Turns rule lists into compact compressed copies and back, and refreshes the geo data files.
 * compile() classifies a stored source through decodeRuleSet, ruleSetEntries and ruleSetBehavior,
 * then writes the frame from encodeRuleSet next to it; compileFrom() puts a download in front of
 * that, and dump() runs the reading half to give YAML. Paths are built on home_, so setHome has to
 * come first, and updateGeo also needs the table from setGeoUrls. Downloads are asynchronous: they
 * start on network_ and end in a lambda on the reply, which reports through the caller's
 * callbacks.
 */
#include "tools/core_standin/rule_sets.h"

#include "platform/base/errors.h"
#include "tools/core_standin/providers.h"
#include "verdane/common/yaml/yaml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkReply>
#include <QSaveFile>
#include <zstd.h>

namespace standin {

using ks::Json;

namespace {

constexpr char kMagic[] = "KRS1";
// The position in this list is the byte stored in a compiled set, so reordering or inserting
// entries would change the meaning of files already written; a new behaviour belongs at the end.
const QStringList kBehaviors{QStringLiteral("domain"), QStringLiteral("ipcidr"), QStringLiteral("classical")};
constexpr size_t kMaxDecoded = 64u << 20;  // a set larger than this is not one of ours

std::string toStd(const QString& s) { return s.toStdString(); }

bool isAddressRange(const QString& entry) {
  const QPair<QHostAddress, int> subnet = QHostAddress::parseSubnet(entry);
  return !subnet.first.isNull() && subnet.second >= 0;
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw ks::AppException("file_unreadable", QStringLiteral("rule set cannot be read"));
  return f.readAll();
}

QString geoFileOf(const QString& type) {
  const QString t = type.toLower();
  if (t == QLatin1String("mmdb")) return QStringLiteral("GEOIP.metadb");
  if (t == QLatin1String("asn")) return QStringLiteral("ASN.mmdb");
  if (t == QLatin1String("geoip")) return QStringLiteral("GEOIP.dat");
  if (t == QLatin1String("geosite")) return QStringLiteral("GEOSITE.dat");
  return {};
}

}  // namespace

QByteArray encodeRuleSet(const QString& behavior, const QStringList& rules) {
  QByteArray plain(kMagic, 4);
  // A behaviour missing from the list has index -1, which max lifts to 0, so it is stored as
  // "domain".
  plain.append(char(std::max<qsizetype>(0, kBehaviors.indexOf(behavior))));
  plain.append(rules.join(QLatin1Char('\n')).toUtf8());
  // The bound is the worst case for this input length, so compression cannot run out of room; the
  // buffer is cut to the real length afterwards.
  QByteArray out(qsizetype(ZSTD_compressBound(size_t(plain.size()))), '\0');
  const size_t n = ZSTD_compress(out.data(), size_t(out.size()), plain.constData(), size_t(plain.size()), 3);
  if (ZSTD_isError(n)) throw ks::AppException("compile_failed", QString::fromUtf8(ZSTD_getErrorName(n)));
  out.resize(qsizetype(n));
  return out;
}

std::optional<std::pair<QString, QStringList>> decodeRuleSet(const QByteArray& bytes) {
  const unsigned long long size = ZSTD_getFrameContentSize(bytes.constData(), size_t(bytes.size()));
  // Only the frame header has been read so far, so plain text is turned away here and the size
  // limit applies before any memory is reserved. Five bytes are the least a set can have: four of
  // magic and one for the behaviour.
  if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN || size < 5 || size > kMaxDecoded) return std::nullopt;
  QByteArray plain(qsizetype(size), '\0');
  const size_t n = ZSTD_decompress(plain.data(), size_t(plain.size()), bytes.constData(), size_t(bytes.size()));
  if (ZSTD_isError(n) || n != size || !plain.startsWith(kMagic)) return std::nullopt;
  const int behavior = int(plain.at(4));
  if (behavior < 0 || behavior >= kBehaviors.size()) return std::nullopt;
  const QString body = QString::fromUtf8(plain.mid(5));
  // Splitting an empty string would give one empty rule, so an empty body is turned into an empty
  // list by hand.
  return std::pair{kBehaviors[behavior], body.isEmpty() ? QStringList{} : body.split(QLatin1Char('\n'))};
}

// `yaml` is cleared first and set only when a "payload" list is found. A parse error and YAML
// without such a list both end in the line-by-line reading below, so this function does not report
// bad input.
QStringList ruleSetEntries(const QByteArray& source, bool* yaml) {
  if (yaml) *yaml = false;
  try {
    const Json root = ks::loadPlainYaml(std::string_view(source.constData(), size_t(source.size())));
    if (root.is_object() && root.contains("payload") && root["payload"].is_array()) {
      if (yaml) *yaml = true;
      QStringList out;
      for (const Json& e : root["payload"])
        if (e.is_string()) out << QString::fromStdString(e.get<std::string>()).trimmed();
      return out;
    }
  } catch (...) {
  }
  QStringList out;
  for (const QString& line : QString::fromUtf8(source).split(QLatin1Char('\n'))) {
    const QString t = line.trimmed();
    if (!t.isEmpty() && !t.startsWith(QLatin1Char('#'))) out << t;
  }
  return out;
}

QString ruleSetBehavior(const QStringList& entries) {
  if (entries.isEmpty()) return QStringLiteral("classical");
  bool ranges = true, domains = true;
  for (const QString& e : entries) {
    ranges = ranges && isAddressRange(e);
    domains = domains && !e.contains(QLatin1Char(','));
  }
  if (ranges) return QStringLiteral("ipcidr");
  if (domains) return QStringLiteral("domain");
  return QStringLiteral("classical");
}

namespace {

// The name is joined to the rule folder, so separators and ".." anywhere in it are refused, which
// also rules out a harmless "a..b".
void requirePlainName(const QString& name) {
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1String("..")))
    throw ks::AppException("invalid_arguments", QStringLiteral("\"name\" must be a plain file name"));
}

}  // namespace

Json StandinRuleSets::compile(const QString& name, const QString& url) {
  requirePlainName(name);
  const QString dir = QDir(home_).filePath(QStringLiteral("providers/rules"));
  const QString source = QDir(dir).filePath(name);
  if (!QFileInfo::exists(source)) {
    // No source yet: told from the name or address alone, as before a download.
    const QString probe = (url.isEmpty() ? name : url).toLower();
    const char* format = probe.endsWith(QLatin1String(".mrs")) ? "mrs" : probe.endsWith(QLatin1String(".yaml")) || probe.endsWith(QLatin1String(".yml")) ? "yaml" : "text";
    // "ip" is looked for first, so "geoip.mrs" gives ipcidr and "geosite.mrs" gives domain, while
    // a name with none of the words gives classical.
    const char* behavior = probe.contains(QLatin1String("ip")) ? "ipcidr" : probe.contains(QLatin1String("domain")) || probe.contains(QLatin1String("site")) ? "domain" : "classical";
    return Json{{"behavior", behavior}, {"format", format}};
  }
  const QByteArray bytes = readAll(source);
  // A source that is itself a compiled frame is reported as it is, and no second copy is written.
  if (decodeRuleSet(bytes)) return Json{{"behavior", toStd(decodeRuleSet(bytes)->first)}, {"format", "mrs"}};
  bool yaml = false;
  const QStringList entries = ruleSetEntries(bytes, &yaml);
  const QString behavior = ruleSetBehavior(entries);
  if (behavior != QLatin1String("classical")) {
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed write
    // leaves an earlier compiled copy in place.
    QSaveFile out(source + QStringLiteral(".mrs"));
    const QByteArray frame = encodeRuleSet(behavior, entries);
    if (!out.open(QIODevice::WriteOnly) || out.write(frame) != frame.size() || !out.commit())
      throw ks::AppException("file_system", QStringLiteral("the compiled rule set cannot be written"));
  }
  return Json{{"behavior", toStd(behavior)}, {"format", yaml ? "yaml" : "text"}};
}

// The same two readers as in compile() are tried in the same order: first as a frame, then as YAML
// or plain lines.
QString StandinRuleSets::dump(const QString& path) const {
  const std::optional<QString> inside = StandinProviders::insideRoot(path, home_);
  if (!inside) throw ks::AppException("path_refused", QStringLiteral("the rule set is outside the data directory"));
  const QByteArray bytes = readAll(*inside);
  QStringList entries;
  if (const auto decoded = decodeRuleSet(bytes)) entries = decoded->second;
  else entries = ruleSetEntries(bytes);
  QString out = QStringLiteral("payload:\n");
  // Within YAML single quotes the only escape is a doubled quote, so it's becomes 'it''s'.
  for (const QString& e : entries) out += QStringLiteral("  - '") + QString(e).replace(QLatin1Char('\''), QStringLiteral("''")) + QStringLiteral("'\n");
  return out;
}

// Replaces the whole table; a value that is not an object empties it, after which updateGeo
// refuses each type until a new table is set.
void StandinRuleSets::setGeoUrls(const Json& geoxUrl) { geoUrls_ = geoxUrl.is_object() ? geoxUrl : Json::object(); }

// Bad arguments are refused before this returns, everything later from the reply's lambda. Each
// path through the checks ends in `answer` or `refused`, so the caller needs no timeout of its own
// beyond the 30-second transfer limit.
void StandinRuleSets::compileFrom(const QString& name, const QString& url, std::function<void(const Json&)> answer,
                                  std::function<void(QString, QString)> refused) {
  try {
    requirePlainName(name);
  } catch (const ks::AppException& e) {
    return refused(e.code(), e.message());
  }
  const QUrl address(url);
  const QString scheme = address.scheme().toLower();
  if (!address.isValid() || address.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
    return refused(QStringLiteral("invalid_arguments"), QStringLiteral("\"url\" must be an http or https address"));
  QNetworkRequest request(address);
  request.setTransferTimeout(30000);
  QNetworkReply* reply = network_.get(request);
  const QString target = QDir(QDir(home_).filePath(QStringLiteral("providers/rules"))).filePath(name);
  // The callbacks are captured by value because they run after this function has returned. The
  // reply is also the context object, so the connection goes away with it.
  QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, name, target, answer, refused] {
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
      return refused(QStringLiteral("download_failed"), reply->errorString());
    const QByteArray body = reply->readAll();
    if (body.isEmpty()) return refused(QStringLiteral("rule_set_empty"), QStringLiteral("the downloaded rule set is empty"));
    // QSaveFile does not create folders, and the rule folder may not exist before the first
    // download.
    QDir().mkpath(QFileInfo(target).absolutePath());
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(body) != body.size() || !out.commit())
      return refused(QStringLiteral("file_system"), QStringLiteral("the rule set cannot be written"));
    try {
      // The source now exists, so compile() reads its content and does not guess from the name;
      // its exceptions must become a refusal here, as they have no caller to reach from a slot.
      answer(compile(name));
    } catch (const ks::AppException& e) {
      refused(e.code(), e.message());
    }
  });
}

// Once `accepted` has run, `refused` is no longer used: the caller gets a push with "updating"
// true, then one with false that carries "error" or "skipped" where they apply.
void StandinRuleSets::updateGeo(const QString& type, std::function<void()> accepted, std::function<void(QString, QString)> refused,
                                std::function<void(const Json&)> push) {
  const QString file = geoFileOf(type);
  if (file.isEmpty()) return refused(QStringLiteral("invalid_arguments"), QStringLiteral("Invalid geo resource"));
  const std::string key = type.toLower().toStdString();
  auto it = geoUrls_.find(key);
  // A missing or non-text entry becomes an empty URL, which the check below refuses like any other
  // bad address.
  const QUrl url(it != geoUrls_.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString());
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
    return refused(QStringLiteral("invalid_arguments"), QStringLiteral("no http or https address for %1").arg(type));
  accepted();
  push(Json{{"type", toStd(type)}, {"updating", true}});
  QNetworkRequest request(url);
  request.setTransferTimeout(30000);
  QNetworkReply* reply = network_.get(request);
  const QString target = QDir(home_).filePath(file);
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, target, type, push] {
    reply->deleteLater();
    // `type` is sent back in the caller's spelling, while the lookup used lower case: "MMDB" finds
    // the "mmdb" address and is pushed as "MMDB".
    Json done{{"type", toStd(type)}, {"updating", false}};
    if (reply->error() != QNetworkReply::NoError) {
      done["error"] = toStd(reply->errorString());
      return push(done);
    }
    const QByteArray body = reply->readAll();
    if (body.isEmpty()) {
      done["error"] = "the downloaded file is empty";
      return push(done);
    }
    QFile current(target);
    // Equal bytes mean the file is already current, so it is left untouched. A missing file fails
    // to open and goes on to the write.
    if (current.open(QIODevice::ReadOnly) && current.readAll() == body) {
      done["skipped"] = true;
      return push(done);
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(body) != body.size() || !out.commit()) done["error"] = "the geo file cannot be written";
    push(done);
  });
}

}  // namespace standin
