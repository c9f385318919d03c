#include "verdane/common/desktop/app_icons.h"
#include "hostlink/platform.h"
#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include "verdane/common/shared/app_icons.h"
#include <QDir>
#include <QImageReader>

namespace ks::desktop {

AppIconSource::AppIconSource(LoadIconFile loadIconFile) : s_(std::make_shared<State>()) {
  s_->loadIconFile = std::move(loadIconFile);
}

rt::Future<IconImage> AppIconSource::getPackageIcon(const QString& key) {
  if (auto it = s_->icons.constFind(key); it != s_->icons.constEnd()) {
    rt::Completer<IconImage> c;
    c.complete(*it);
    return c.future();
  }
  if (auto it = s_->loads.constFind(key); it != s_->loads.constEnd()) return *it;
  auto f = rt::toFuture(loadIcon(s_, this, key));
  if (!f.isDone()) s_->loads.insert(key, f);
  return f;
}

rt::Future<IconImage> AppIconSource::getOwnPackageIcon(const QString& key) {
  if (auto it = s_->ownIcons.constFind(key); it != s_->ownIcons.constEnd()) {
    rt::Completer<IconImage> c;
    c.complete(*it);
    return c.future();
  }
  if (auto it = s_->ownLoads.constFind(key); it != s_->ownLoads.constEnd()) return *it;
  auto f = rt::toFuture(loadOwnIcon(s_, this, key));
  if (!f.isDone()) s_->ownLoads.insert(key, f);
  return f;
}

std::optional<IconImage> AppIconSource::getCachedOwnPackageIcon(const QString& key) const {
  auto it = s_->ownIcons.constFind(key);
  if (it == s_->ownIcons.constEnd()) return std::nullopt;
  return *it;
}

QCoro::Task<IconImage> AppIconSource::loadIcon(std::shared_ptr<State> s, AppIconSource* self, QString key) {
  auto requesting = requestIcon(s, key);
  IconImage image = co_await std::move(requesting);
  if (!image && !key.isEmpty()) {
    auto fallback = self->getPackageIcon(QString());
    image = co_await fallback;
  }
  s->icons.insert(key, image);
  s->loads.remove(key);
  co_return image;
}

QCoro::Task<IconImage> AppIconSource::requestIcon(std::shared_ptr<State> s, QString key) {
  // A slot of the render pool; further renders wait in order. A finished render hands its slot
  // straight to the oldest waiter, so a newcomer never overtakes one that waits.
  if (s->running >= kMaxRenders || !s->waiting.empty()) {
    rt::Completer<void> turn;
    s->waiting.push_back(turn);
    auto waitTurn = turn.future();
    co_await waitTurn;
  } else {
    ++s->running;
  }
  IconImage image;
  try {
    auto loading = s->loadIconFile(key);
    std::optional<QString> path = co_await std::move(loading);
    if (path && !path->isEmpty()) {
      QImageReader reader(*path);
      QImage read = reader.read();
      // A file that cannot be read is a failed render like any other: logged, then the default.
      if (read.isNull()) throw FormatError(reader.errorString());
      image = std::make_shared<const QImage>(std::move(read));
    }
  } catch (...) {
    commonPrint().log(QStringLiteral("app icon ") + key + QStringLiteral(": ") + rt::errorText(std::current_exception()));
  }
  if (!s->waiting.empty()) {
    auto next = s->waiting.front();
    s->waiting.pop_front();
    next.complete();  // the slot passes on; running stays the same
  } else {
    --s->running;
  }
  co_return image;
}

QCoro::Task<IconImage> AppIconSource::loadOwnIcon(std::shared_ptr<State> s, AppIconSource* self, QString key) {
  IconImage own;
  if (!key.isEmpty()) {
    auto mine = self->getPackageIcon(key);
    auto fallback = self->getPackageIcon(QString());
    IconImage image = co_await mine;
    IconImage defaultImage = co_await fallback;
    if (image != defaultImage) own = image;
  }
  s->ownIcons.insert(key, own);
  s->ownLoads.remove(key);
  co_return own;
}

AppIconSource::LoadIconFile nativeIconLoader(QString cacheFolder, std::function<QList<double>()> viewPixelRatios) {
  return [cacheFolder, viewPixelRatios](const QString& key) -> QCoro::Task<std::optional<QString>> {
    QDir().mkpath(cacheFolder);
    const QList<double> ratios = viewPixelRatios ? viewPixelRatios() : QList<double>{};
    auto rendering = hostlink::appIconFile(key, uint32_t(appIconPixelSize(ratios)), cacheFolder);
    co_return co_await std::move(rendering);
  };
}

}  // namespace ks::desktop
