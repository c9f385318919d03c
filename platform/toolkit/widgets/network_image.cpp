/*
 * Gets a decoded image from the cache or the network and shows it. The loader's load answers from
 * the cache, joins a pending load with the same key, or starts run, which fetches, waits for a
 * decode slot, decodes on a worker and fills the cache. The view state turns its view and the
 * device pixel ratio into a request, hands it to the loader, and rebuilds on progress and on the
 * result, with an optional fade. Two shared flags cover late callbacks: one tells a resumed run
 * whether its loader still exists, the other tells the state's callbacks whether their load is
 * still the current one.
 */
#include "platform/toolkit/widgets/network_image.h"
#include "platform/base/errors.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/painting/image_cache.h"
#include "platform/toolkit/painting/image_codec.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/raw_image.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "platform/toolkit/widgets/transitions.h"
#include <QImage>
#include <QThread>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <deque>
#include <exception>
#include <utility>

namespace tk {

// One running load, shared by the callers that asked for its key: they get the same future, and
// their progress listeners collect here.
struct NetworkImageLoader::Pending {
  rt::Future<QImage> future;
  std::vector<std::function<void(const DownloadProgress&)>> listeners;
};

NetworkImageLoader::NetworkImageLoader(HttpFetcher& fetcher, ImageCache* cache)
    : fetcher_(fetcher), cache_(cache ? cache : &ImageCache::instance()) {}

QString NetworkImageLoader::cacheKey(const NetworkImageRequest& r) {
  // A missing decode size is written as 0, so key "a" at width 200 with no height gives
  // "net|a|200x0". The same image at another size is a separate entry.
  return QStringLiteral("net|%1|%2x%3").arg(r.key).arg(r.decodeWidth.value_or(0)).arg(r.decodeHeight.value_or(0));
}

std::optional<QImage> NetworkImageLoader::cached(const NetworkImageRequest& r) const { return cache_->get(cacheKey(r)); }

namespace {
struct DecodeInput {
  QByteArray bytes;
  std::optional<int> width, height;
};
QImage decodeOnWorker(DecodeInput in) { return decodeImage(in.bytes, in.width, in.height); }

// At most half the cores decode at once, so that a burst of images leaves the UI thread a core;
// the rest wait their turn in order.
struct DecodeSlots {
  // The counter and the queue have no lock, so decodeTask has to start and resume on one thread;
  // only decodeOnWorker runs elsewhere.
  int running = 0;
  std::deque<rt::Completer<void>> waiting;
  // Eight threads give 4 slots; a single one gives 1 / 2 = 0, which max lifts to 1 so that
  // decoding can still proceed.
  static int cap() { return std::max(1, QThread::idealThreadCount() / 2); }
};
DecodeSlots& decodeSlots() {
  static DecodeSlots s;
  return s;
}

QCoro::Task<QImage> decodeTask(DecodeInput in) {
  DecodeSlots& turns = decodeSlots();
  // With no free slot the coroutine parks on a completer at the back of the queue, and counts
  // itself as running only once it has been woken.
  if (turns.running >= DecodeSlots::cap()) {
    rt::Completer<void> turn;
    turns.waiting.push_back(turn);
    rt::Future<void> next = turn.future();
    co_await next;
  }
  ++turns.running;
  // Gives the slot back when the coroutine ends, also when the decode throws; otherwise a few bad
  // images would use up the slots for good. The front waiter leaves the queue before it is
  // completed, so code that resumes cannot find it there again.
  struct Release {
    DecodeSlots& s;
    ~Release() {
      --s.running;
      if (!s.waiting.empty()) {
        rt::Completer<void> next = s.waiting.front();
        s.waiting.pop_front();
        next.complete();
      }
    }
  } release{turns};
  QImage img = co_await rt::inWorker(decodeOnWorker, std::move(in));
  co_return img;
}
}  // namespace

rt::Future<QImage> NetworkImageLoader::decodeInBackground(QByteArray bytes, std::optional<int> width,
                                                          std::optional<int> height) {
  return rt::toFuture(decodeTask(DecodeInput{std::move(bytes), width, height}));
}

rt::Future<QImage> NetworkImageLoader::load(const NetworkImageRequest& r,
                                            std::function<void(const DownloadProgress&)> onProgress) {
  QString key = cacheKey(r);
  // A hit is wrapped in an already completed future, so callers handle both cases alike;
  // onProgress is not called then.
  if (auto hit = cache_->get(key)) {
    rt::Completer<QImage> done;
    done.complete(*hit);
    return done.future();
  }
  auto it = pending_.find(key);
  // A joining caller shares the first caller's download: the key alone decides, and its own fetch
  // settings are not used. Its listener hears only later progress.
  if (it != pending_.end()) {
    if (onProgress) it->second->listeners.push_back(std::move(onProgress));
    return it->second->future;
  }
  auto p = std::make_shared<Pending>();
  if (onProgress) p->listeners.push_back(std::move(onProgress));
  // Entered in the map before run starts, because run drops its own reference and erases the entry
  // when it ends.
  pending_[key] = p;
  p->future = rt::toFuture(run(r, p));
  return p->future;
}

QCoro::Task<QImage> NetworkImageLoader::run(NetworkImageRequest r, std::shared_ptr<Pending> p) {
  QString key = cacheKey(r);
  // Copied into the coroutine so that it can be read after an await even when the loader, and
  // alive_ with it, is gone.
  std::shared_ptr<bool> alive = alive_;
  FetchRequest fetch = r.fetch;
  // The fetch holds only a weak reference, so a late progress report after the entry is erased
  // finds nothing to call. The listeners are copied before the loop, since one of them may start a
  // load that adds to the list.
  std::weak_ptr<Pending> weak = p;
  fetch.onProgress = [weak](const DownloadProgress& progress) {
    if (auto q = weak.lock())
      for (auto& l : std::vector(q->listeners)) l(progress);
  };
  p.reset();  // the map holds it; listeners end with the load
  try {
    rt::Future<QByteArray> download = fetcher_.fetch(std::move(fetch));
    QByteArray bytes = co_await download;
    DecodeInput in{std::move(bytes), r.decodeWidth, r.decodeHeight};
    QImage img = co_await decodeTask(std::move(in));
    // Members may be touched only while the loader lives; the image is returned either way.
    // Caching and erasing happen with no await between them, so a later load finds the cached
    // image rather than a finished entry.
    if (*alive) {
      cache_->put(key, img);
      pending_.erase(key);
    }
    co_return img;
  } catch (...) {
    // Without this, later requests for the key would join the failed future instead of trying
    // again.
    if (*alive) pending_.erase(key);
    throw;
  }
}

NetworkImageLoader& NetworkImageScope::of(BuildContext& ctx) {
  // A scope whose loader is null falls through to the process-wide loader as well.
  if (const auto* s = ctx.dependOn<NetworkImageScope>(); s && s->loader) return *s->loader;
  // Never destroyed: its network manager must not outlive the application object at exit.
  static HttpFetcher* fetcher = new HttpFetcher();
  static NetworkImageLoader* fallback = new NetworkImageLoader(*fetcher);
  return *fallback;
}

// ---------------------------------------------------------------- view

namespace {

class NetworkImageState : public TickerProviderState<NetworkImage> {
 public:
  // Also starts the first load. The pixel ratio and loader must be set before resolve, which uses
  // both; a ratio going from 1 to 2 turns a 100 wide view's decode width from 100 into 200, a new
  // key and so a new load.
  void didChangeDependencies() override {
    TickerProviderState<NetworkImage>::didChangeDependencies();
    dpr_ = MediaQuery::devicePixelRatioOf(context());
    loader_ = &NetworkImageScope::of(context());
    resolve();
  }

  void didUpdateView(const View& old) override {
    const auto& o = static_cast<const NetworkImage&>(old);
    const NetworkImage& v = view();
    if (o.url != v.url || o.cacheKey != v.cacheKey || o.width != v.width || o.height != v.height ||
        o.decodeWidth != v.decodeWidth || o.decodeHeight != v.decodeHeight || o.headers != v.headers)
      resolve();
  }

  // The load itself may go on for other views; the cleared token makes this state's callbacks
  // return before they touch it.
  void dispose() override {
    *token_ = false;
    dropFade();
  }

  ViewPtr build(BuildContext& ctx) override {
    const NetworkImage& v = view();
    // The error is tested first, so it wins over an older image kept by gapless playback.
    if (error_) {
      if (v.errorBuilder) return v.errorBuilder(ctx, *error_);
      return box();
    }
    if (!image_) {
      if (v.loadingBuilder) return v.loadingBuilder(ctx, progress_);
      return box();
    }
    auto raw = mk<RawImage>(*image_);
    raw->width = v.width;
    raw->height = v.height;
    raw->fit = v.fit;
    SemanticsConfiguration c;
    c.isImage = true;
    ViewPtr shown = mk<Semantics>(c, raw);
    const bool fading = fade_ && fade_->isAnimatingNow();
    if (fading) shown = FadeTransition(fadeIn_.get(), shown);
    if (v.frameBuilder) shown = v.frameBuilder(ctx, shown);
    // During the fade both views are stacked, the image on top, and the loading view gets the last
    // progress seen. Afterwards only the image is built.
    if (fading && fadeOut_ && v.loadingBuilder) {
      auto stack = mk<Stack>(Views{FadeTransition(fadeOut_.get(), v.loadingBuilder(ctx, progress_)), shown});
      stack->alignment = Alignment::center();
      return stack;
    }
    return shown;
  }

 private:
  ViewPtr box() const { return mk<SizedBox>(view().width.value_or(0), view().height.value_or(0)); }

  NetworkImageRequest request() const {
    const NetworkImage& v = view();
    NetworkImageRequest r;
    r.key = v.cacheKey.isEmpty() ? v.url : v.cacheKey;
    r.fetch.url = QUrl(v.url);
    r.fetch.headers = v.headers;
    // Logical to device pixels: 100 at a ratio of 2.5 gives 250. Infinite, NaN, zero or negative
    // lengths give no limit, and a tiny length that rounds to 0 becomes 1.
    auto px = [this](std::optional<double> logical) -> std::optional<int> {
      if (!logical || !std::isfinite(*logical) || *logical <= 0) return std::nullopt;
      return std::clamp(int(std::lround(*logical * dpr_)), 1, 4096);
    };
    auto clampPx = [](std::optional<int> p) -> std::optional<int> {
      if (!p) return p;
      return std::clamp(*p, 1, 4096);
    };
    r.decodeWidth = v.decodeWidth ? clampPx(v.decodeWidth) : px(v.width);
    // An explicit decode width alone leaves the height open instead of taking it from the view:
    // decodeWidth 200 with height 50 asks for 200 by none.
    r.decodeHeight = v.decodeHeight ? clampPx(v.decodeHeight) : (v.decodeWidth ? std::nullopt : px(v.height));
    return r;
  }

  void resolve() {
    NetworkImageRequest r = request();
    QString key = NetworkImageLoader::cacheKey(r);
    // Nothing to do while the same key is shown or on its way. After a failure neither holds, so
    // the next call tries again.
    if (key == key_ && (image_ || loading_)) return;
    key_ = key;
    *token_ = false;  // answers of an earlier load are dropped
    // A fresh flag for each load: the old callbacks hold the old object, which stays false.
    token_ = std::make_shared<bool>(true);
    error_.reset();
    progress_.reset();
    if (auto hit = loader_->cached(r)) {
      image_ = *hit;
      loading_ = false;
      return;
    }
    if (!view().gaplessPlayback) image_.reset();
    loading_ = true;
    // Refused before the loader is asked, so no fetch starts and build shows the error view.
    if (!HttpFetcher::allowed(r.fetch.url)) {
      loading_ = false;
      error_ = QStringLiteral("Only http and https addresses are fetched: %1").arg(view().url);
      return;
    }
    auto token = token_;
    rt::Future<QImage> f = loader_->load(r, [this, token](const DownloadProgress& p) {
      if (!*token) return;
      setState([&] { progress_ = p; });
    });
    f.onSettled([this, token, f] {
      // The token is read first because this state may already be destroyed, and mounted() would
      // then touch freed memory.
      if (!*token || !mounted()) return;
      setState([&] {
        loading_ = false;
        try {
          // get() rethrows a failed load; the catch turns it into the error text and also drops an
          // image kept from the previous address.
          image_ = f.get();
          startFade();
        } catch (const std::exception& e) {
          image_.reset();
          error_ = ks::errorText(e);
        }
      });
    });
  }

  // One run: the loading view's fade-out, then the image's fade-in.
  void startFade() {
    const Duration in = std::max(view().fadeInDuration, Duration(0));
    // With no loading builder there is nothing to fade out, so the image's fade-in takes the whole
    // run.
    const Duration out = view().loadingBuilder ? std::max(view().fadeOutDuration, Duration(0)) : Duration(0);
    const Duration total = in + out;
    if (total <= Duration(0) || Scheduler::instance().animationsDisabled || MediaQuery::disableAnimationsOf(context()))
      return;
    dropFade();
    fade_ = std::make_unique<AnimationController>(this, total);
    // build adds the transitions only while the controller runs, so one more rebuild is needed at
    // the end to take them and the loading view out.
    fade_->addStatusListener([this](AnimationStatus s) {
      if (s == AnimationStatus::completed && mounted()) setState([] {});
    });
    // The share of the run given to the fade-out: 100 ms out and 300 ms in give 0.25, so the image
    // fades in from 0.25 to 1.0.
    const double split = double(out.count()) / double(total.count());
    fadeIn_ = std::make_unique<CurvedAnimation>(fade_.get(), std::make_shared<Interval>(split, 1.0));
    if (out > Duration(0)) {
      outProgress_ = std::make_unique<CurvedAnimation>(fade_.get(), std::make_shared<Interval>(0.0, split));
      fadeOut_ = std::make_unique<ReverseAnimation>(outProgress_.get());
    }
    fade_->forward(0.0);
  }

  // Goes from the outermost animation to the controller, since each is built on a raw pointer to
  // the next: fadeOut_ on outProgress_, and both curves on fade_.
  void dropFade() {
    fadeOut_.reset();
    if (outProgress_) outProgress_->dispose();
    outProgress_.reset();
    if (fadeIn_) fadeIn_->dispose();
    fadeIn_.reset();
    if (fade_) fade_->dispose();
    fade_.reset();
  }

  double dpr_ = 1;
  NetworkImageLoader* loader_ = nullptr;
  // Cache key of the last resolved request, including the decode size.
  QString key_;
  std::shared_ptr<bool> token_ = std::make_shared<bool>(true);
  std::optional<QImage> image_;
  std::optional<QString> error_;
  std::optional<DownloadProgress> progress_;
  bool loading_ = false;
  std::unique_ptr<AnimationController> fade_;
  std::unique_ptr<CurvedAnimation> fadeIn_, outProgress_;
  std::unique_ptr<ReverseAnimation> fadeOut_;
};

}  // namespace

std::unique_ptr<StateBase> NetworkImage::createState() const { return std::make_unique<NetworkImageState>(); }

}  // namespace tk
