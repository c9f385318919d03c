#include "verdane/models/app/model_utils.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/profile.h"
#include <QFileInfo>
#include <QRegularExpression>

namespace ks {

QString compactIconName(const QString& text) {
  const QString lower = text.toLower();
  QString out;
  out.reserve(lower.size());
  for (QChar c : lower)
    if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) out += c;
  return out;
}

QList<IconNameMatch> matchIconNames(const QStringList& candidates, const QString& wanted) {
  const QString want = compactIconName(wanted);
  QList<IconNameMatch> out;
  if (want.isEmpty()) return out;
  for (qsizetype i = 0; i < candidates.size(); ++i) {
    QString name = candidates[i];
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) name = name.left(dot);
    const QString c = compactIconName(name);
    if (c.isEmpty()) continue;
    int score = 0;
    if (c == want) score = 3;
    else if (c.size() >= 3 && want.contains(c)) score = 2;
    else if (want.size() >= 3 && c.contains(want)) score = 1;
    if (score) out.append({i, c.size(), score});
  }
  return out;
}

QList<ScoredIcon> scoredBy(const QList<IconSetIcon>& icons, const QList<IconNameMatch>& matches) {
  QList<ScoredIcon> out;
  for (const auto& m : matches) out.append({icons[m.index], m.length, m.score});
  return out;
}

QList<ScoredIcon> scoreFor(const QList<IconSetIcon>& icons, const QString& wanted) {
  QStringList names;
  for (const auto& i : icons) names << i.name;
  return scoredBy(icons, matchIconNames(names, wanted));
}

QList<IconSetIcon> rankIconMatches(const QList<ScoredIcon>& scored) {
  QList<ScoredIcon> kept;
  QSet<QString> urls;
  for (const auto& s : scored)
    if (!urls.contains(s.icon.url)) {
      urls.insert(s.icon.url);
      kept.append(s);
    }
  std::stable_sort(kept.begin(), kept.end(), [](const ScoredIcon& a, const ScoredIcon& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.length < b.length;
  });
  QList<IconSetIcon> out;
  for (qsizetype i = 0; i < kept.size() && i < 24; ++i) out.append(kept[i].icon);
  return out;
}

QString iconLabel(const IconSetIcon& icon) {
  const qsizetype dot = icon.name.lastIndexOf(QLatin1Char('.'));
  QString stem = dot > 0 ? icon.name.left(dot) : icon.name;
  return stem.replace(QLatin1Char('_'), QLatin1Char(' '));
}

QString iconsToSql(const QList<IconSetIcon>& icons) {
  Json a = Json::array();
  for (const auto& i : icons) a.push_back(Json{{"name", toStd(i.name)}, {"url", toStd(i.url)}});
  return jsonText(a);
}

QList<IconSetIcon> iconsFromSql(const QString& text) {
  const Json a = parseJson(text.toStdString());
  if (!a.is_array()) throw FormatError(QStringLiteral("Stored icons must be a list"));
  QList<IconSetIcon> out;
  for (const Json& e : a) out.append(IconSetIcon::fromJson(e));
  return out;
}

std::optional<Group> preferredDelayTestGroup(const std::optional<QString>& name, const QList<Group>& groups) {
  if (groups.isEmpty()) return std::nullopt;
  if (name && !name->isEmpty())
    for (const Group& g : groups)
      if (g.name == *name) return g;
  return groups.first();
}

bool isBuiltinUntestableProxy(const Proxy& p) {
  static const QStringList builtIn{QStringLiteral("DIRECT"), QStringLiteral("REJECT"), QStringLiteral("REJECT-DROP"),
                                   QStringLiteral("PASS"), QStringLiteral("COMPATIBLE")};
  return builtIn.contains(p.name.toUpper());
}

bool isGroupProxy(const Proxy& p) { return enumTryName<GroupType>(p.type).has_value(); }

QList<Proxy> selectableDelayTestProxies(const QList<Proxy>& members) {
  QList<Proxy> out;
  for (const Proxy& p : members)
    if (!isGroupProxy(p) && !isBuiltinUntestableProxy(p)) out.append(p);
  return out;
}

QString groupDisplayName(const QString& name) {
  return name == QLatin1String("GLOBAL") ? currentAppLocalizations().global() : name;
}

Script createScript(int64_t id, const QString& label, const std::optional<QString>& url) {
  return Script{id, label, QDateTime::currentDateTime(), url, std::nullopt};
}

bool scriptsHaveLabel(const QList<Script>& scripts, const QString& label, const std::optional<Script>& except) {
  for (const Script& s : scripts)
    if (s.label == label && !(except && except->id == s.id)) return true;
  return false;
}

QString uniqueScriptLabel(const QList<Script>& scripts, const QString& wanted, const QString& fallback) {
  return uniqueLabelFor(wanted, fallback, [&](const QString& l) { return scriptsHaveLabel(scripts, l); });
}

std::optional<FileInfo> getFileInfoSync(const QString& path) {
  const QFileInfo info(path);  // follows links
  if (!info.exists() || !info.isFile()) return std::nullopt;
  FileInfo f;
  f.size = info.size();
  const QDateTime m = info.lastModified();
  if (m.isValid() && m.toLocalTime().date().year() > 1970) f.lastModified = m;
  return f;
}

QString buildCustomerServiceCacheKey(const QString& site, const std::optional<QString>& user) {
  const QString raw = QStringLiteral("salesmartly|") + site + QLatin1Char('|') + user.value_or(QStringLiteral("anonymous"));
  return QStringLiteral("customer_service_cache_") + QString::fromLatin1(raw.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}

QString formatCustomerServiceTraffic(int64_t bytes) {
  return QString::number(double(bytes) / 1073741824.0, 'f', 2) + QStringLiteral(" GB");
}

QDateTime dateTimeFromUnixEpoch(int64_t value) {
  const bool millis = value > 99999999999LL || value < -99999999999LL;
  constexpr int64_t kLimit = 8640000000000000LL;  // the representable range in milliseconds
  int64_t ms = millis ? value : (std::abs(value) > kLimit / 1000 ? (value < 0 ? -kLimit : kLimit) : value * 1000);
  ms = std::clamp(ms, -kLimit, kLimit);
  return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
}

QString formatCustomerServiceExpiredAt(const std::optional<int64_t>& unixTime) {
  if (!unixTime) return currentAppLocalizations().noExpired();
  const QDate d = dateTimeFromUnixEpoch(*unixTime).date();
  return QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month(), 2, 10, QLatin1Char('0')).arg(d.day(), 2, 10, QLatin1Char('0'));
}

}  // namespace ks
