/*
 * Keeps a table of providers by name and answers queries from it. load fills the table from two
 * configurations and stores the home directory, so it has to run before the other member calls
 * find anything. Every path is passed through insideRoot before its file is opened, and content is
 * judged by countOf whether it comes from disk, the network or the caller. A fetch ends in a
 * callback from the event loop, by which time load may have rebuilt the table.
 */
#include "tools/core_standin/providers.h"

#include "platform/base/errors.h"
#include "verdane/common/yaml/yaml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QSaveFile>
#include <QTimeZone>

namespace standin {

using ks::Json;

namespace {
QString toQ(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}
}  // namespace

// The root must exist, since its canonical form is empty otherwise and nothing is accepted. With
// root "/data", the path "../x" cleans to "/x" and is refused, while "a/b.yaml" gives
// "/data/a/b.yaml" even before "a" exists.
std::optional<QString> StandinProviders::insideRoot(const QString& path, const QString& root) {
  const QString base = QFileInfo(root).canonicalFilePath();
  if (base.isEmpty() || path.isEmpty()) return std::nullopt;
  QFileInfo info(QDir::cleanPath(QDir(base).absoluteFilePath(path)));
  QString resolved;
  if (info.exists()) {
    resolved = info.canonicalFilePath();
  } else {
    // exists() follows links, so a link with a missing target lands here. It is refused because
    // writing through it could create a file outside the root.
    if (info.isSymLink()) return std::nullopt;
    QString rest = info.fileName();
    QFileInfo parent(info.path());
    // Climbs to the nearest existing ancestor and collects the missing names in rest, so links in
    // the existing part are still resolved. If only "/data" exists, rest grows from "b.yaml" to
    // "a/b.yaml".
    while (!parent.exists()) {
      if (parent.isSymLink()) return std::nullopt;
      rest = parent.fileName() + QLatin1Char('/') + rest;
      // The top directory is its own parent; without this stop the climb would not end.
      if (parent.path() == parent.filePath()) return std::nullopt;
      parent = QFileInfo(parent.path());
    }
    if (parent.canonicalFilePath().isEmpty()) return std::nullopt;
    resolved = parent.canonicalFilePath() + QLatin1Char('/') + rest;
  }
  // The added slash keeps a sibling such as "/data2/x" from passing as part of "/data". The root
  // itself is refused too.
  if (!resolved.startsWith(base + QLatin1Char('/'))) return std::nullopt;
  return resolved;
}

// No value means the content is not of the asked kind, while an empty list is valid and counts 0.
// Callers rely on that difference to reject content.
std::optional<qint64> StandinProviders::countOf(const QString& yaml, bool proxy) {
  Json root;
  try {
    root = ks::loadPlainYaml(yaml);
  } catch (...) {
    return std::nullopt;
  }
  if (!root.is_object()) return std::nullopt;
  auto it = root.find(proxy ? "proxies" : "payload");
  if (it == root.end() || !it->is_array()) return std::nullopt;
  return qint64(it->size());
}

void StandinProviders::load(const Json& base, const Json& overlay, const QString& homeDir) {
  home_ = homeDir;
  order_.clear();
  entries_.clear();
  for (const Json* config : {&base, &overlay})
    for (const auto& [key, proxy] : {std::pair{"proxy-providers", true}, std::pair{"rule-providers", false}}) {
      auto map = config->find(key);
      if (map == config->end() || !map->is_object()) continue;
      for (auto it = map->begin(); it != map->end(); ++it) {
        if (!it.value().is_object()) continue;
        // Each definition starts from a fresh entry, so an overlay replaces a provider whole and
        // inherits no fields from the base.
        Entry e;
        e.name = QString::fromStdString(it.key());
        e.proxy = proxy;
        const QString type = toQ(it.value(), "type").toLower();
        e.vehicle = type == QStringLiteral("http") ? QStringLiteral("HTTP") : QStringLiteral("File");
        e.url = toQ(it.value(), "url");
        e.path = toQ(it.value(), "path");
        if (e.path.isEmpty()) e.path = QStringLiteral("providers/") + e.name + QStringLiteral(".yaml");
        readFile(e);
        // A name defined twice keeps its first position in the list, while the insert below
        // replaces its data.
        if (!entries_.contains(e.name)) order_ << e.name;
        entries_.insert(e.name, e);
      }
    }
}

// A refused path or a file that cannot be opened leaves the entry as it was. Content that opens
// but does not parse sets the count to 0.
void StandinProviders::readFile(Entry& e) const {
  const std::optional<QString> file = insideRoot(e.path, home_);
  if (!file) return;
  QFile f(*file);
  if (!f.open(QIODevice::ReadOnly)) return;
  e.count = countOf(QString::fromUtf8(f.readAll()), e.proxy).value_or(0);
  e.updateAt = QFileInfo(*file).lastModified().toUTC();
}

// A provider that was never read or fetched has no valid time and reports the start of 1970
// instead.
Json StandinProviders::recordOf(const Entry& e) const {
  const std::optional<QString> file = insideRoot(e.path, home_);
  Json j{{"name", e.name.toStdString()},
         {"type", e.proxy ? "Proxy" : "Rule"},
         {"count", e.count},
         {"vehicle-type", e.vehicle.toStdString()},
         {"update-at", (e.updateAt.isValid() ? e.updateAt : QDateTime::fromMSecsSinceEpoch(0, Qt::UTC))
                           .toString(Qt::ISODate)
                           .toStdString()}};
  // A path outside the data directory is reported as configured; nothing is done with it.
  j["path"] = (file ? *file : e.path).toStdString();
  return j;
}

Json StandinProviders::list() const {
  Json out = Json::array();
  for (const QString& name : order_) out.push_back(recordOf(entries_.value(name)));
  return out;
}

Json StandinProviders::get(const QString& name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? Json(nullptr) : recordOf(*it);
}

// The callbacks may run before this returns: refusals and re-read files answer at once, and only a
// fetch answers later.
void StandinProviders::update(const QString& name, std::function<void()> done, std::function<void(QString, QString)> failed) {
  auto it = entries_.find(name);
  if (it == entries_.end()) return failed(QStringLiteral("not_found"), QStringLiteral("provider %1 not found").arg(name));
  const std::optional<QString> file = insideRoot(it->path, home_);
  if (!file) return failed(QStringLiteral("path_refused"), QStringLiteral("provider %1: its file is outside the data directory").arg(name));
  if (it->vehicle != QStringLiteral("HTTP") || it->url.isEmpty()) {
    readFile(*it);
    return done();
  }
  QNetworkRequest request{QUrl(it->url)};
  request.setTransferTimeout(15000);
  QNetworkReply* reply = network_.get(request);
  // The name is captured rather than the iterator, because load can clear the table while the
  // request runs. The entry is looked up again once the reply is in.
  QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, name, target = *file, done, failed] {
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) return failed(QStringLiteral("fetch_failed"), reply->errorString());
    const QByteArray body = reply->readAll();
    auto e = entries_.find(name);
    if (e == entries_.end()) return failed(QStringLiteral("not_found"), QStringLiteral("provider %1 not found").arg(name));
    // The body is checked before the file is opened for writing, so an error page sent with a
    // success status cannot replace a working file.
    const std::optional<qint64> count = countOf(QString::fromUtf8(body), e->proxy);
    if (!count) return failed(QStringLiteral("provider_rejected"), QStringLiteral("provider %1: the fetched content is not a provider").arg(name));
    QDir().mkpath(QFileInfo(target).path());
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // keeps the old content. Count and time change only after that, in step with the file.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(body) != body.size() || !out.commit())
      return failed(QStringLiteral("write_failed"), QStringLiteral("provider %1 cannot be stored").arg(name));
    e->count = *count;
    e->updateAt = QDateTime::currentDateTimeUtc();
    done();
  });
}

// Both throws come before the first assignment, so rejected content leaves the entry unchanged.
// Only the table is updated here, not the file.
void StandinProviders::sideLoad(const QString& name, const QString& data) {
  auto it = entries_.find(name);
  if (it == entries_.end()) throw ks::AppException("not_found", QStringLiteral("provider %1 not found").arg(name));
  const std::optional<qint64> count = countOf(data, it->proxy);
  if (!count) throw ks::AppException("provider_rejected", QStringLiteral("provider %1: the content is not a provider").arg(name));
  it->count = *count;
  it->updateAt = QDateTime::currentDateTimeUtc();
}

}  // namespace standin
