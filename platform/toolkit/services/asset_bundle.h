#pragma once
// Assets by key ("packages/tessel_ui/shaders/liquid_glass.frag"): files of the data folder, else
// Qt resources.
#include "platform/runtime/runtime.h"
#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace tk {

// Loads assets by key from `dataDir`, else from the Qt resource ":/<key>". A key is relative, uses
// "/" and holds no empty, "." or ".." segment, and a file it names must lie inside the data
// folder after links are followed; anything else is refused. Loads are asynchronous (files are
// read on a worker) and a key that fails is reported to the error reporter once. The owner (the
// app's start-up, or a test) keeps the bundle alive while loads run.
class AssetBundle {
 public:
  explicit AssetBundle(QString dataDir);
  const QString& dataDir() const { return dataDir_; }
  // Why a key is refused, or nothing for a well-formed key.
  static std::optional<QString> keyProblem(const QString& key);
  // The file (or ":/" resource) the key names, or nothing when it is refused or absent.
  std::optional<QString> resolve(const QString& key) const;
  // The asset's bytes; fails with an "asset" error for a refused, absent or unreadable key.
  rt::Future<QByteArray> load(const QString& key);
  // Registers a font asset with the font database; returns its families. Fails as `load` does,
  // and when the bytes are no font.
  rt::Future<QStringList> loadFont(const QString& key);

 private:
  QCoro::Task<QByteArray> read(QString key);
  QCoro::Task<QStringList> readFont(QString key);
  void reportOnce(const QString& key, const QString& message);
  QString dataDir_;
  QSet<QString> reported_;
};

}  // namespace tk
