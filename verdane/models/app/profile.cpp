/*
 * Loads and saves profiles, reads subscription figures from JSON or from a response header, and
 * picks the labels that profiles are shown and exported under. Reading and writing a profile must
 * mirror each other, because the secret key and the update date have their own stored forms.
 * Labels go through a chain: the user's own text, then the host of the address, then the id.
 * uniqueLabelFor knows nothing of profiles and asks a callback which names are in use;
 * optimizeLabel supplies that callback from a list.
 */
#include "verdane/models/app/profile.h"
#include "verdane/models/app/json_read.h"
#include "verdane/models/app/protected_password.h"
#include "platform/base/text_utils.h"
#include <QRegularExpression>
#include <QUrl>
#include <cmath>

namespace ks {

using jsonread::present;
using jsonread::readKey;

SubscriptionInfo SubscriptionInfo::ksReadJson(const Json& j) {
  if (!j.is_object()) throwJsonKind("an object", j);
  // The values are positional and must follow the member order of the struct: upload, download,
  // total, expire.
  return SubscriptionInfo{readKey(j, "upload", int64_t(0)), readKey(j, "download", int64_t(0)),
                          readKey(j, "total", int64_t(0)), readKey(j, "expire", int64_t(0))};
}

namespace {
// Tries a signed integer first, hexadecimal after "0x", and then a real: "0x1F" gives 31 and
// "1.5e3" gives 1500. A digit run too long for 64 bits also reaches the real reading, where the
// range check turns it into none.
std::optional<int64_t> headerNumber(const QString& text) {
  bool ok = false;
  QString t = text;
  bool negative = false;
  if (t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-'))) {
    negative = t.startsWith(QLatin1Char('-'));
    t = t.mid(1);
  }
  if (t.startsWith(QLatin1String("0x"))) {
    const qlonglong v = t.mid(2).toLongLong(&ok, 16);
    if (ok) return negative ? -v : v;
  } else if (!t.isEmpty() && t[0].isDigit()) {
    const qlonglong v = t.toLongLong(&ok, 10);
    if (ok) return negative ? -v : v;
  }
  // The full text is parsed again, sign included, so the negative flag is not applied here.
  const double d = text.toDouble(&ok);
  if (!ok || !std::isfinite(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
  return int64_t(std::trunc(d));
}
}  // namespace

// "upload=100; download=200; total=1000" fills three figures and leaves expire at 0. Parts without
// "=" are skipped and names ignore case. For a repeated name the last readable number wins, since
// an unreadable one is not inserted.
SubscriptionInfo SubscriptionInfo::formHString(const std::optional<QString>& header) {
  SubscriptionInfo info;
  if (!header) return info;
  QHash<QString, int64_t> values;
  for (const QString& part : header->split(QLatin1Char(';'))) {
    const qsizetype eq = part.indexOf(QLatin1Char('='));
    if (eq < 0) continue;
    const QString name = part.left(eq).trimmed().toLower();
    if (auto n = headerNumber(part.mid(eq + 1).trimmed())) values.insert(name, *n);
  }
  info.upload = values.value(QStringLiteral("upload"));
  info.download = values.value(QStringLiteral("download"));
  info.total = values.value(QStringLiteral("total"));
  info.expire = values.value(QStringLiteral("expire"));
  return info;
}

// The early return also guards the division. Use beyond the allowance is capped: 1200 of 1000
// gives 1.0.
std::optional<double> SubscriptionInfo::usage() const {
  if (total <= 0) return std::nullopt;
  return std::clamp(double(upload + download) / double(total), 0.0, 1.0);
}

std::optional<QDateTime> SubscriptionInfo::expireDate() const {
  // Past the year 9999 no date is shown, and the milliseconds could not be formed.
  constexpr int64_t kLastSecond = 253402300799;  // 9999-12-31T23:59:59Z
  if (expire <= 0 || expire > kLastSecond) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(expire * 1000);
}

Profile Profile::ksReadJson(const Json& j) {
  if (!j.is_object()) throwJsonKind("an object", j);
  Profile p;
  // These two keys have no default and must be there; the other fields keep a default when their
  // key is absent.
  if (!present(j, "id")) throw FormatError(QStringLiteral("Profile.id is required"));
  if (!present(j, "autoUpdateDuration")) throw FormatError(QStringLiteral("Profile.autoUpdateDuration is required"));
  p.id = readKey(j, "id", int64_t(0));
  p.type = readKey(j, "type", ProfileType::file);
  p.label = readKey(j, "label", QString());
  p.currentGroupName = readKey(j, "currentGroupName", std::optional<QString>());
  p.url = readKey(j, "url", QString());
  p.ageSecretKey = decodeProtectedPassword(readKey(j, "ageSecretKey", std::optional<QString>()));
  if (const Json* d = present(j, "lastUpdateDate")) {
    if (!d->is_string()) throw FormatError(QStringLiteral("lastUpdateDate: expected an ISO 8601 text"));
    p.lastUpdateDate = coreread::parseIsoDateTime(toQ(d->get_ref<const std::string&>()), "lastUpdateDate");
  }
  // The stored number is a raw count in Duration's own unit, with no conversion.
  p.autoUpdateDuration = Duration(readKey(j, "autoUpdateDuration", int64_t(0)));
  p.subscriptionInfo = readKey(j, "subscriptionInfo", std::optional<SubscriptionInfo>());
  p.autoUpdate = readKey(j, "autoUpdate", true);
  p.selectedMap = readKey(j, "selectedMap", p.selectedMap);
  p.unfoldSet = readKey(j, "unfoldSet", p.unfoldSet);
  p.scriptId = readKey(j, "scriptId", std::optional<int64_t>());
  p.exitTargets = readKey(j, "exitTargets", p.exitTargets);
  p.order = readKey(j, "order", std::optional<int64_t>());
  if (const Json* o = present(j, "overrides")) p.overrides = ProfileOverrides::safeFromJson(*o);
  return p;
}

// The generic record form has to come first, because the next two lines replace its entries for
// the secret key and the date with the forms that ksReadJson decodes.
Json Profile::ksWriteJson() const {
  Json o = recordToJson(*this);
  o["ageSecretKey"] = toStd(encodeProtectedPassword(ageSecretKey));
  o["lastUpdateDate"] = lastUpdateDate ? coreread::writeDateTime(*lastUpdateDate) : Json(nullptr);
  return o;
}

// An empty address makes a file profile. The update date stays unset, unlike in custom, which
// stamps the current time and turns automatic updates off.
Profile Profile::normal(int64_t id, const QString& label, const QString& url) {
  Profile p;
  p.id = id;
  p.type = url.isEmpty() ? ProfileType::file : ProfileType::url;
  p.label = label;
  p.url = url;
  return p;
}

Profile Profile::custom(int64_t id, const QString& label) {
  Profile p;
  p.id = id;
  p.type = ProfileType::custom;
  p.label = label;
  p.lastUpdateDate = QDateTime::currentDateTime();
  p.autoUpdate = false;
  return p;
}

QString Profile::defaultLabel() const {
  if (const auto u = webUri(url)) return u->host();
  return QString::number(id);
}

QString Profile::realLabel() const {
  const QString l = label.trimmed();
  if (!l.isEmpty()) return l;
  return defaultLabel().trimmed();
}

// The ending is compared without case, so "Home.YAML" is kept and "Home" becomes "Home.yaml".
QString Profile::exportFileName() const {
  const QString l = realLabel();
  const QString lower = l.toLower();
  if (lower.endsWith(QLatin1String(".yaml")) || lower.endsWith(QLatin1String(".yml"))) return l;
  return l + QStringLiteral(".yaml");
}

// The callback must at some point report a name as free, or the numbering loop never ends.
QString uniqueLabelFor(const QString& label, const QString& fallback, const std::function<bool(const QString&)>& taken) {
  constexpr qsizetype kMax = 64;
  QString want = label.trimmed();
  if (want.isEmpty()) want = fallback.trimmed();
  // Trimmed a second time because the cut may leave a space at the end.
  want = want.left(kMax).trimmed();
  if (!taken(want)) return want;
  // Nine digits at most keep the number well inside 64 bits when it is read and raised by one.
  static const QRegularExpression counter(QStringLiteral("\\((\\d{1,9})\\)$"));
  QString base = want;
  int64_t n = 1;
  // Counting goes on from an existing number: if "Home(2)" is taken, "Home(3)" is tried next, not
  // "Home(2)(1)". A plain "Home" starts at "Home(1)".
  if (auto m = counter.match(want); m.hasMatch()) {
    base = want.left(m.capturedStart());
    n = m.captured(1).toLongLong() + 1;
  }
  for (;; ++n) {
    const QString suffix = QLatin1Char('(') + QString::number(n) + QLatin1Char(')');
    // The base is shortened to make room for the suffix: with "(1)" at most 61 characters of it
    // remain, so the result stays within 64.
    const QString candidate = base.left(kMax - suffix.size()) + suffix;
    if (!taken(candidate)) return candidate;
  }
}

namespace ProfilesExt {

std::optional<Profile> getProfile(const QList<Profile>& profiles, std::optional<int64_t> id) {
  if (!id) return std::nullopt;
  for (const Profile& p : profiles)
    if (p.id == *id) return p;
  return std::nullopt;
}

// Returns a relabelled copy and leaves the list alone, so the caller has to store it. The
// profile's own id is skipped; otherwise saving an unchanged "Home" again would rename it to
// "Home(1)".
Profile optimizeLabel(const QList<Profile>& profiles, const Profile& profile) {
  Profile out = profile;
  out.label = uniqueLabelFor(profile.label, profile.defaultLabel(), [&](const QString& l) {
    for (const Profile& p : profiles)
      if (p.id != profile.id && p.label == l) return true;
    return false;
  });
  return out;
}

}  // namespace ProfilesExt

}  // namespace ks
