/*
 * Reduces a fetched update document to a flat record, decides whether that record is newer than
 * the running build, and works out what its download link points to. Data moves one way: the
 * document is flattened with its platform entry applied, a record without a version is dropped,
 * and the rest is compared with the local version to give a release record. The link helpers work
 * on plain URL text and do not depend on that path. Nothing is kept between calls apart from
 * constant tables, and input that cannot be used ends as none, false or the caller's fallback.
 */
#include "verdane/common/panel/app_update.h"
#include "platform/base/logger.h"
#include "verdane/l10n/app_localizations.h"
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace ks::panel {

namespace {

// Entries must be lower case and carry the dot, because they are compared with the end of a
// lower-cased text.
const QStringList& installerExtensions() {
  // Every installer kind downloads in the app; what it cannot start is offered as the download.
  static const QStringList e{".exe", ".msi", ".apk", ".pkg", ".dmg", ".appimage", ".deb", ".rpm"};
  return e;
}
// The order is a priority for file names: installerFileNameFromUrl takes the first key that yields
// a usable name, so "filename" wins over "name" when a link has both.
const QStringList& nameKeys() {
  static const QStringList k{"filename", "file", "name", "download"};
  return k;
}

// A present, non-null value's text, trimmed; empty counts as absent.
std::optional<QString> textAt(const Json& map, const char* key) {
  if (!map.is_object()) return std::nullopt;
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return std::nullopt;
  // A value that is not a string goes through jsonText, so a version given as a bare number still
  // counts as present.
  const QString t = (it->is_string() ? toQ(it->get_ref<const std::string&>()) : jsonText(*it)).trimmed();
  if (t.isEmpty()) return std::nullopt;
  return t;
}

// Gives "a.exe" for "tmp\a.exe" and "dl" for "/dl/". A text of nothing but slashes gives an empty
// name, which the callers have to check for.
QString lastComponent(const QString& path) {
  QString p = path;
  p.replace(u'\\', u'/');
  while (p.endsWith(u'/')) p.chop(1);
  return p.section(u'/', -1);
}

bool endsWithInstallerExtension(const QString& text) {
  const QString lower = text.toLower();
  for (const QString& e : installerExtensions())
    if (lower.endsWith(e)) return true;
  return false;
}

}  // namespace

bool parseForceUpdateFlag(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  // The fraction is cut off, so 1.9 means forced while 2 does not. A text must be exactly "1" or
  // "true" after trimming, so "1.0" is false.
  if (value.is_number()) return std::trunc(value.get<double>()) == 1;
  if (value.is_string()) {
    const QString t = toQ(value.get_ref<const std::string&>()).trimmed().toLower();
    return t == QLatin1String("1") || t == QLatin1String("true");
  }
  return false;
}

Json extractPlatformSpecificUpdateInfo(const Json& document) {
  Json info = Json::object();
  auto version = textAt(document, "version");
  // The flag is read from the top level alone; a "forceUpdate" inside the platform entry has no
  // effect.
  const bool force = document.is_object() && document.contains("forceUpdate") && parseForceUpdateFlag(document["forceUpdate"]);
  auto body = textAt(document, "body");
  auto link = textAt(document, "download_url");
  if (document.is_object() && document.contains("platforms") && !document["platforms"].is_null()) {
    const Json& platforms = document["platforms"];
    if (platforms.is_object() && platforms.contains("windows") && platforms["windows"].is_object()) {
      const Json& w = platforms["windows"];
      if (auto v = textAt(w, "download_url")) link = v;
      if (auto v = textAt(w, "body")) body = v;
      if (auto v = textAt(w, "version")) version = v;
    } else if (platforms.is_object() && !platforms.empty() && !platforms.contains("windows")) {
      // The release is for other platforms, so dropping the version makes updateInfoOrNull reject
      // the record. An empty "platforms" object, or a "windows" entry that is not an object,
      // leaves the top-level values standing.
      version.reset();
      link.reset();
    }
  }
  if (version) info["version"] = toStd(*version);
  info["forceUpdate"] = force ? 1 : 0;
  info["body"] = toStd(body.value_or(currentAppLocalizations().newVersionReleased()));
  // The link key is written even without a link, as null, whereas "version" is left out when there
  // is none.
  info["download_url"] = link ? Json(toStd(*link)) : Json(nullptr);
  return info;
}

std::optional<Json> updateInfoOrNull(const Json& info) {
  auto it = info.find("version");
  if (it == info.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
  return info;
}

namespace {
struct VersionParts {
  qlonglong major = 0, minor = 0, patch = 0, build = 0;
};

// Leading v's go, "+n" is the build (0 when not an integer), and only the leading dotted numbers
// count: a pre-release suffix and any fourth part are ignored.
std::optional<VersionParts> parseVersionParts(const QString& text) {
  QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  qsizetype lead = 0;
  while (lead < t.size() && (t[lead] == u'v' || t[lead] == u'V')) ++lead;
  t = t.mid(lead);
  VersionParts v;
  // The build is cut off before the numbers are matched: "v1.2.3-beta+45" gives build 45, and
  // "1.2.3-beta" then gives 1, 2 and 3.
  if (const qsizetype plus = t.indexOf(u'+'); plus >= 0) {
    v.build = t.mid(plus + 1).trimmed().toLongLong();  // 0 when not an integer
    t = t.left(plus);
  }
  static const QRegularExpression numbers(QStringLiteral("^(\\d+(?:\\.\\d+)*)"));
  const auto m = numbers.match(t);
  if (!m.hasMatch()) return std::nullopt;
  const QStringList parts = m.captured(1).split(u'.');
  v.major = parts[0].toLongLong();
  if (parts.size() > 1) v.minor = parts[1].toLongLong();
  if (parts.size() > 2) v.patch = parts[2].toLongLong();
  return v;
}
}  // namespace

// Returns -1, 0 or 1 from the first part that differs. Missing parts are 0, so "1.2" equals
// "1.2.0", and "1.2.3+5" is newer than "1.2.3" because the build decides last.
std::optional<int> compareVersions(const QString& a, const QString& b) {
  const auto pa = parseVersionParts(a);
  const auto pb = parseVersionParts(b);
  if (!pa || !pb) return std::nullopt;
  for (auto [x, y] : {std::pair{pa->major, pb->major}, std::pair{pa->minor, pb->minor},
                      std::pair{pa->patch, pb->patch}, std::pair{pa->build, pb->build}})
    if (x != y) return x < y ? -1 : 1;
  return 0;
}

std::optional<Json> releaseForUpdate(const Json& info, const QString& localVersion) {
  const auto version = textAt(info, "version");
  if (!version) return std::nullopt;
  QString remote = *version;
  remote.remove(u'v');
  remote = remote.trimmed();
  QString local = localVersion;
  local.remove(u'v');
  local = local.trimmed();
  const auto cmp = compareVersions(remote, local);
  if (!cmp) {
    commonPrint().log(QStringLiteral("更新版本号无法解析: remote=") + remote + QStringLiteral(" local=") + local, LogLevel::warning);
    return std::nullopt;
  }
  // An equal or older remote version gives no release, so a forced update too needs a higher
  // version.
  if (*cmp < 1) return std::nullopt;
  const auto link = textAt(info, "download_url");
  const QString body = textAt(info, "body").value_or(QString());
  const bool force = info.contains("forceUpdate") && parseForceUpdateFlag(info["forceUpdate"]);
  Json out = Json::object();
  out["tag_name"] = toStd(*version);
  out["name"] = toStd(*version);
  out["body"] = toStd(body);
  // Without a link this is an empty text while "download_url" is null, so readers must test the
  // two differently.
  out["html_url"] = toStd(link.value_or(QString()));
  out["download_url"] = link ? Json(toStd(*link)) : Json(nullptr);
  out["version"] = toStd(*version);
  out["forceUpdate"] = force ? 1 : 0;
  return out;
}

// A query value may itself be a path: "file=pkg/app-2.0.exe" gives "app-2.0.exe". The names "."
// and ".." are refused because they denote directories, and the search then goes on to the next
// key and finally to the URL's path.
QString installerFileNameFromUrl(const QString& url, const QString& fallback) {
  const QUrl parsed(url.trimmed(), QUrl::StrictMode);
  if (!parsed.isValid()) return fallback;
  const QUrlQuery query(parsed);
  for (const QString& key : nameKeys()) {
    const QString value = query.queryItemValue(key, QUrl::FullyDecoded).trimmed();
    if (value.isEmpty()) continue;
    const QString last = lastComponent(value);
    if (!last.isEmpty() && last != QLatin1String(".") && last != QLatin1String("..")) return last;
  }
  const QString last = lastComponent(parsed.path(QUrl::FullyDecoded));
  if (last.isEmpty() || last == QLatin1String("/") || last == QLatin1String(".") || last == QLatin1String("..")) return fallback;
  return last;
}

// The path is tested first, then the same query keys that name the file, so a link such as
// "/dl?id=7&name=Setup.EXE" counts although its path has no extension.
bool isDirectInstallerUrl(const QString& url) {
  const QUrl parsed(url.trimmed(), QUrl::StrictMode);
  if (!parsed.isValid() || (parsed.scheme() != QLatin1String("http") && parsed.scheme() != QLatin1String("https"))) return false;
  if (endsWithInstallerExtension(parsed.path(QUrl::FullyDecoded))) return true;
  const QUrlQuery query(parsed);
  for (const QString& key : nameKeys()) {
    const QString value = query.queryItemValue(key, QUrl::FullyDecoded);
    if (value.isEmpty()) continue;
    if (endsWithInstallerExtension(value)) return true;
  }
  return false;
}

QString windowsUpdateArguments(qint64 processId) {
  return QStringLiteral("/SILENT /SUPPRESSMSGBOXES /NORESTART /SP- /updatefrom=") + QString::number(processId);
}

// Pass the directory of the executable itself; the working directory may be another one and would
// give a wrong answer.
bool isInstalledWindowsBuild(const QString& executableDir) {
  return QFileInfo::exists(QDir(executableDir).filePath(QStringLiteral("unins000.exe")));
}

}  // namespace ks::panel
