#pragma once
// Icons of the programs that own connections: rendered by the native library into the cache
// folder once per program, read as images, cached (also a negative answer), at most 8 renders
// at a time, with the default icon as fallback. Owns its caches for the life of the process.
#include "platform/runtime/runtime.h"
#include <QHash>
#include <QImage>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::desktop {

using IconImage = std::shared_ptr<const QImage>;  // shared: the default icon is one image

class AppIconSource {
 public:
  // Renders the program's icon into a file; its path, or none.
  using LoadIconFile = std::function<QCoro::Task<std::optional<QString>>(const QString& key)>;
  static constexpr int kMaxRenders = 8;

  explicit AppIconSource(LoadIconFile loadIconFile);

  // The program's icon, else the default icon (the key ""); loads for one key are shared.
  rt::Future<IconImage> getPackageIcon(const QString& key);
  // The program's icon only when it is not the default one.
  rt::Future<IconImage> getOwnPackageIcon(const QString& key);
  // The cached answer of getOwnPackageIcon, or none while not known.
  std::optional<IconImage> getCachedOwnPackageIcon(const QString& key) const;
  int rendersRunning() const { return s_->running; }

  struct State {
    LoadIconFile loadIconFile;
    QHash<QString, IconImage> icons, ownIcons;
    QHash<QString, rt::Future<IconImage>> loads, ownLoads;
    int running = 0;
    std::deque<rt::Completer<void>> waiting;
  };

 private:
  static QCoro::Task<IconImage> loadIcon(std::shared_ptr<State> s, AppIconSource* self, QString key);
  static QCoro::Task<IconImage> requestIcon(std::shared_ptr<State> s, QString key);
  static QCoro::Task<IconImage> loadOwnIcon(std::shared_ptr<State> s, AppIconSource* self, QString key);
  std::shared_ptr<State> s_;
};

// Desktop rendering: the native appIconFile into `cacheFolder` ("app_icons" of the cache), at the
// size `appIconPixelSize` gives for the pixel ratios of the open views.
AppIconSource::LoadIconFile nativeIconLoader(QString cacheFolder, std::function<QList<double>()> viewPixelRatios);

}  // namespace ks::desktop
