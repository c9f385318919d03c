#pragma once
// Images from http and https addresses: the loader that downloads, decodes off the UI thread and
// caches them, its scope, and the view that shows one with loading and failure builders.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/box_fit.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/services/http_fetcher.h"
#include "platform/toolkit/widgets/element.h"
#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tk {

class ImageCache;

// One image to load: the cache key (the address unless a caller keys retries), the download, and
// the decode size in device pixels (1..4096; none keeps the image's own size on that axis).
struct NetworkImageRequest {
  QString key;
  FetchRequest fetch;
  std::optional<int> decodeWidth, decodeHeight;
};

// Downloads images through a fetcher, decodes them on a worker at the asked size (never above
// their own size) and keeps them in the decoded-image cache. Views asking for the same key and
// size while a load runs share it; a failed load is not cached, so asking again loads again.
// Neither the fetcher nor the cache is owned; the loader must outlive its loads.
class NetworkImageLoader {
 public:
  explicit NetworkImageLoader(HttpFetcher& fetcher, ImageCache* cache = nullptr);
  ~NetworkImageLoader() { *alive_ = false; }
  NetworkImageLoader(const NetworkImageLoader&) = delete;
  NetworkImageLoader& operator=(const NetworkImageLoader&) = delete;
  // The cache key of a request with its decode size.
  static QString cacheKey(const NetworkImageRequest& r);
  std::optional<QImage> cached(const NetworkImageRequest& r) const;
  // Loads (or joins the running load of) the request; `onProgress` hears its download.
  rt::Future<QImage> load(const NetworkImageRequest& r, std::function<void(const DownloadProgress&)> onProgress = {});
  // Decodes bytes on a worker at a size (the step after the download, also for bytes at hand).
  static rt::Future<QImage> decodeInBackground(QByteArray bytes, std::optional<int> width, std::optional<int> height);
  int runningLoads() const { return int(pending_.size()); }
  HttpFetcher& fetcher() { return fetcher_; }

 private:
  struct Pending;
  QCoro::Task<QImage> run(NetworkImageRequest r, std::shared_ptr<Pending> p);
  HttpFetcher& fetcher_;
  ImageCache* cache_;
  std::map<QString, std::shared_ptr<Pending>> pending_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Gives the network image loader to the views below; without one, they use a process-wide
// loader with no disk cache.
class NetworkImageScope : public InheritedView {
 public:
  NetworkImageScope(NetworkImageLoader* loader, ViewPtr child) : InheritedView(std::move(child)), loader(loader) {}
  NetworkImageLoader* loader;
  bool updateShouldNotify(const InheritedView& old) const override {
    return static_cast<const NetworkImageScope&>(old).loader != loader;
  }
  static NetworkImageLoader& of(BuildContext& ctx);
};

// An image from an http or https address, decoded at the size it is shown (or at decodeWidth /
// decodeHeight device pixels) and cached under `cacheKey` (the address when empty; a new key loads
// again, as a retry does). While loading it shows `loadingBuilder` (given the progress, none
// before the first report), on any failure (refused address, network, status, bad bytes)
// `errorBuilder`, and once loaded the image: the loading view fades out over `fadeOutDuration`,
// then the image fades in over `fadeInDuration`. `frameBuilder` wraps the loaded image only (not
// the loading or error view).
class NetworkImage : public StatefulView {
 public:
  explicit NetworkImage(QString url) : url(std::move(url)) {}
  QString url;
  QList<QPair<QByteArray, QByteArray>> headers;
  QString cacheKey;
  std::optional<double> width, height;
  std::optional<int> decodeWidth, decodeHeight;
  BoxFit fit = BoxFit::contain;
  Duration fadeInDuration = Duration(0);
  Duration fadeOutDuration = Duration(0);
  // Keeps the last image while a new address loads.
  bool gaplessPlayback = false;
  std::function<ViewPtr(BuildContext&, const std::optional<DownloadProgress>&)> loadingBuilder;
  std::function<ViewPtr(BuildContext&, const QString& error)> errorBuilder;
  std::function<ViewPtr(BuildContext&, ViewPtr image)> frameBuilder;
  std::unique_ptr<StateBase> createState() const override;
};

}  // namespace tk
