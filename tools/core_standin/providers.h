#pragma once
// The stand-in's providers of the running profile ("proxy-providers", "rule-providers"): listed,
// fetched from their URL, side-loaded. Their files live only inside the data directory: a path
// that resolves (links followed) anywhere else is refused before anything is read or written.
#include "platform/base/json.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QString>
#include <QStringList>
#include <QDateTime>
#include <functional>
#include <optional>

namespace standin {

class StandinProviders {
 public:
  // The profile's providers, the overlay winning by name; relative paths are under `homeDir`.
  void load(const ks::Json& base, const ks::Json& overlay, const QString& homeDir);
  ks::Json list() const;
  ks::Json get(const QString& name) const;
  // Fetches an HTTP provider's URL and stores the body as its file; a file provider is re-read.
  // Calls exactly one of the two when done.
  void update(const QString& name, std::function<void()> done, std::function<void(QString, QString)> failed);
  // Takes a provider's content as if fetched (the app writes the file itself); throws
  // AppException when it is not the provider's kind of YAML.
  void sideLoad(const QString& name, const QString& data);

  // `path` under `root` with links followed, when it stays inside; none elsewhere.
  static std::optional<QString> insideRoot(const QString& path, const QString& root);
  // The entries of provider content: "proxies" of a proxy provider, "payload" of a rule one.
  static std::optional<qint64> countOf(const QString& yaml, bool proxy);

 private:
  struct Entry {
    QString name;
    bool proxy = true;
    QString vehicle;  // "HTTP" or "File"
    QString url;
    QString path;     // as configured
    qint64 count = 0;
    QDateTime updateAt;
  };
  ks::Json recordOf(const Entry& e) const;
  void readFile(Entry& e) const;
  QStringList order_;
  QHash<QString, Entry> entries_;
  QString home_;
  QNetworkAccessManager network_;
};

}  // namespace standin
