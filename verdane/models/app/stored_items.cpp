/*
 * Names rule provider files, describes them to the engine, reads icon sets and probes files on
 * disk. The two icon readers differ in strictness: IconSetIcon::ksReadJson throws on a bad record,
 * while parseIconSet skips bad entries and throws only when the document is unusable or no icon is
 * left.
 */
#include "verdane/models/app/stored_items.h"
#include "platform/base/text_utils.h"
#include <QFileInfo>
#include <QUrl>

namespace ks {

ClashProvider ClashProvider::create(int64_t id, const QString& label, const QString& url) {
  return ClashProvider{id, label, url, RuleProviderBehavior::classical, RuleProviderFormat::yaml, std::nullopt};
}

QString ClashProvider::fileName() const {
  // The url is part of the digest, so editing it points the provider at a different cache file
  // instead of the content fetched from the old one.
  return toMd5(QString::number(id) + QLatin1Char('@') + url);
}

Json ClashProvider::definition(const QString& path) const {
  Json o = Json::object();
  o["type"] = "file";
  o["path"] = toStd(path);
  o["behavior"] = toStd(enumName(behavior));
  // Must agree with corePath: a domain list in yaml is read from the ".mrs" copy and so reported
  // as "mrs", while a classical yaml list stays "yaml".
  o["format"] = isCompiled() ? std::string("mrs") : toStd(enumName(format));
  return o;
}

IconSetIcon IconSetIcon::ksReadJson(const Json& j) {
  if (!j.is_object()) throwJsonKind("an object", j);
  auto name = j.find("name");
  auto url = j.find("url");
  if (name == j.end() || !name->is_string() || url == j.end() || !url->is_string())
    throw FormatError(QStringLiteral("IconSetIcon needs the texts \"name\" and \"url\""));
  return {toQ(name->get_ref<const std::string&>()), toQ(url->get_ref<const std::string&>())};
}

ParsedIconSet parseIconSet(const QString& text) {
  const Json doc = parseJson(text.toStdString());
  if (!doc.is_object() || !doc.contains("icons") || !doc["icons"].is_array())
    throw FormatError(QStringLiteral("Not an icon set"));
  ParsedIconSet out;
  QSet<QString> seen;
  for (const Json& e : doc["icons"]) {
    if (!e.is_object()) continue;
    auto u = e.find("url");
    if (u == e.end() || !u->is_string()) continue;
    const QString urlText = toQ(u->get_ref<const std::string&>());
    const QUrl url(urlText, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A relative path or a data: url fails here, so each icon kept has an http or https url with a
    // host.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
      continue;
    // Duplicates are judged by the exact url text, and the first entry wins along with its name.
    if (seen.contains(urlText)) continue;
    seen.insert(urlText);
    QString name;
    auto n = e.find("name");
    if (n != e.end() && n->is_string()) name = toQ(n->get_ref<const std::string&>()).trimmed();
    if (name.isEmpty()) {
      // A missing, non-text or blank name falls back to the last path segment: "/icons/tv.png"
      // gives "tv.png". With a bare "/" the name stays empty and the icon is still kept.
      const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
      name = segments.isEmpty() ? QString() : segments.last();
    }
    out.icons.append({name, urlText});
  }
  // Also reached when the array had entries but each was skipped.
  if (out.icons.isEmpty()) throw FormatError(QStringLiteral("An icon set without icons"));
  auto n = doc.find("name");
  if (n != doc.end() && n->is_string()) out.name = toQ(n->get_ref<const std::string&>()).trimmed();
  return out;
}

std::optional<FileInfo> getFileInfo(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return std::nullopt;
  FileInfo f;
  f.size = info.size();
  const QDateTime modified = info.lastModified();
  if (modified.isValid() && modified.date().year() >= 1971) f.lastModified = modified;
  return f;
}

}  // namespace ks
