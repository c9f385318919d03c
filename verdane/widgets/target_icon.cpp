/*
 * Gets an icon from a data URI, a remote file or the desktop and draws it, with a fallback for
 * target icons that give no picture. CommonTargetIcon picks the route: data URIs are decoded on
 * the spot, other strings go to ImageCacheView, whose state loads them through TargetIcons. A load
 * gives bytes from the cached file first and from a download when that is stale, and its callbacks
 * live as long as its handle. OwnPackageIcon works apart from this, with its own source of icons.
 */
#include "verdane/widgets/target_icon.h"
#include "verdane/providers/shared_desktop.h"

#include "platform/base/logger.h"
#include "platform/base/text_utils.h"
#include "platform/toolkit/painting/image_cache.h"
#include "platform/toolkit/painting/svg_image.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/raw_image.h"
#include "platform/toolkit/widgets/svg_picture.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/emoji_text.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/common/shared/text_helpers.h"
#include "verdane/widgets/glyphs.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <set>

#include <variant>

namespace ks::widgets {

// Without TargetIcons the views still work: data URIs are decoded each time and remote icons show
// their fallback.
TargetIcons* noTargetIcons(sc::Ref) { return nullptr; }

namespace {

constexpr int kDecodedEdge = 48;
// Pictures that declare a longer edge are refused before any pixel is decoded.
constexpr int kMaxDeclaredEdge = 8192;

// One remote load: alive while its handle is held.
struct RemoteLoad {
  // May be called twice in one load: with the stale cached file, then with the downloaded one.
  std::function<void(const QByteArray&)> onBytes;
  std::function<void()> onEnd;
  std::function<void(const QString&)> onError;
};

// The file's bytes, or why they cannot be had.
std::variant<QByteArray, QString> readFile(const QString& path, qint64 cap) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return f.errorString();
  // The size is tested before reading, so that an oversized file is not taken into memory.
  if (f.size() > cap) return QStringLiteral("larger than %1 bytes").arg(cap);
  return f.readAll();
}

}  // namespace

// ---- TargetIcons

TargetIcons::TargetIcons(IconFileCache::Options files, QNetworkAccessManager* network) : files_(std::move(files), network) {}

std::optional<QByteArray> TargetIcons::decodeDataUri(const QString& icon) {
  if (!icon.contains(QLatin1String("base64,"))) return std::nullopt;
  if (auto held = decoded_.read(icon)) return *held;
  std::optional<QByteArray> bytes = getBase64(icon);
  decoded_.write(icon, bytes);
  return bytes;
}

std::shared_ptr<void> TargetIcons::loadRemote(const QString& url, std::function<void(const QByteArray&)> onBytes,
                                              std::function<void()> onEnd, std::function<void(const QString&)> onError) {
  auto load = std::make_shared<RemoteLoad>(RemoteLoad{std::move(onBytes), std::move(onEnd), std::move(onError)});
  // The closures hold the load weakly, and only the returned handle keeps it alive: once that is
  // dropped, no callback runs any more.
  std::weak_ptr<RemoteLoad> weak = load;
  auto deliver = [this, url, weak](const QByteArray& bytes) {
    // Equal contents keep the remembered instance, so that they are not decoded twice.
    QByteArray value = bytes;
    if (auto held = remote_.read(url); held && *held && **held == bytes) value = **held;
    // Written even when the handle is gone, so a download that ends late still serves the next
    // view.
    remote_.write(url, value);
    if (auto l = weak.lock()) l->onBytes(value);
  };
  auto fail = [weak](const QString& reason) {
    if (auto l = weak.lock(); l && l->onError) l->onError(reason);
  };
  auto deliverFile = [deliver, fail](const QString& path, qint64 cap) {
    std::variant<QByteArray, QString> read = readFile(path, cap);
    if (const auto* bytes = std::get_if<QByteArray>(&read)) deliver(*bytes);
    else fail(std::get<QString>(read));
  };
  auto end = [weak] {
    if (auto l = weak.lock()) l->onEnd();
  };
  const qint64 cap = files_.options().maxBytes;
  std::optional<CachedIconFile> found = files_.lookUp(url);
  // Posted, so that no callback runs before the caller has received the handle.
  rt::post([this, url, found, deliverFile, fail, end, cap, weak] {
    if (weak.expired()) return;
    // A stale file is delivered too, to have a picture during the download.
    if (found) deliverFile(found->path, cap);
    if (found && found->freshUntil >= QDateTime::currentDateTime()) return end();
    auto pending = files_.download(url);
    // A failed download is not the view's to hear of: the load just ends without bytes.
    pending.onSettled([pending, deliverFile, end, cap] {
      if (!pending.hasError())
        if (std::optional<CachedIconFile> file = pending.get()) deliverFile(file->path, cap);
      // Comes after any bytes and on failure as well; precacheTargetIcons counts on one end for
      // each load it holds.
      end();
    });
  });
  return load;
}

// ---- helpers

IconSetIcon recordIcon(const db::IconRecord& record) {
  // Only a record with a real address gets a name, cut from its URL; a data URI has no file name
  // in it.
  IconSetIcon icon;
  icon.url = record.url;
  // A scheme is read in any case: "DATA:" is a data URI too.
  if (!record.url.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) icon.name = urlFileName(record.url);
  return icon;
}

QString monogramOf(const QString& name) {
  // Takes the first letter or digit anywhere in the name: "[hk] 01" gives "H".
  static const QRegularExpression letterOrDigit(QStringLiteral("[\\p{L}\\p{N}]"));
  const QRegularExpressionMatch m = letterOrDigit.match(name);
  if (m.hasMatch()) return m.captured(0).toUpper();
  if (name.isEmpty()) return {};
  // Without one, the first whole grapheme is used, so a flag emoji made of two code points is not
  // cut in half.
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
  const qsizetype end = graphemes.toNextBoundary();
  return name.left(end > 0 ? end : name.size());
}

QImage decodeIconImage(const QByteArray& bytes) {
  // Keyed by content, not by address: the same picture from two URLs is decoded once and shared.
  const QString key = QStringLiteral("target-icon:") +
                      QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
  if (auto held = tk::ImageCache::instance().get(key)) return *held;
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize declared = reader.size();
  // The size is asked for before decoding. A picture that gives none is refused here too, since
  // the limit could not be checked.
  if (!declared.isValid() || declared.width() > kMaxDeclaredEdge || declared.height() > kMaxDeclaredEdge) return {};
  // Only shrinks: 200 x 100 becomes 48 x 24, and 32 x 32 stays as it is.
  if (declared.width() > kDecodedEdge || declared.height() > kDecodedEdge)
    reader.setScaledSize(declared.scaled(kDecodedEdge, kDecodedEdge, Qt::KeepAspectRatio));
  QImage image = reader.read();
  // Failures are not cached, so the same bytes are tried again at the next call.
  if (image.isNull()) return {};
  tk::ImageCache::instance().put(key, image);
  return image;
}

rt::Future<void> precacheTargetIcons(TargetIcons& icons, const QStringList& iconStrings) {
  rt::Completer<void> done;
  auto future = done.future();
  // A set, so that an icon listed twice is loaded and counted once.
  std::set<QString> wanted;
  for (const QString& icon : iconStrings)
    if (!icon.isEmpty() && !icon.contains(QLatin1String("base64,")) && !icons.remoteIcons().contains(icon)) wanted.insert(icon);
  // No load would ever count down to the end, so the future is completed here.
  if (wanted.empty()) {
    done.complete();
    return future;
  }
  struct Progress {
    int left;
    rt::Completer<void> done;
    std::vector<std::shared_ptr<void>> loads;
  };
  // The count is complete before the first load starts, and the handles are kept in here because a
  // dropped one would silence its load.
  auto progress = std::make_shared<Progress>(Progress{int(wanted.size()), done, {}});
  for (const QString& icon : wanted) {
    const bool svg = isSvg(icon);
    progress->loads.push_back(icons.loadRemote(
        icon,
        [svg](const QByteArray& bytes) {
          // Decoding ahead only warms the image cache: bytes that are no picture are the view's
          // to show as its fallback, not a failure of the warming.
          if (!svg) (void)decodeIconImage(bytes);
        },
        [progress] {
          // Failed loads end too, so the future completes even when no icon could be had.
          if (--progress->left == 0) {
            progress->done.complete();
            // The loads hold this very callback: let them go after it returns.
            rt::post([progress] { progress->loads.clear(); });
          }
        },
        [icon](const QString& reason) {
          commonPrint().log(QStringLiteral("Failed to precache icon ") + icon + QStringLiteral(": ") + reason, LogLevel::info);
        }));
  }
  return future;
}

double iconSizeOf(tk::BuildContext& ctx) { return tessel::IconThemeScope::of(ctx).size.value_or(24); }

// ---- views

tk::ViewPtr ImagePlaceholder::build(tk::BuildContext& ctx) const {
  const double size = iconSizeOf(ctx);
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  auto glyph = tk::mk<tessel::GlyphIcon>(AppGlyphs::imageStack());
  // At 24 the glyph is 16.8, but the box keeps the full 24 so that a picture taking its place does
  // not shift the layout.
  glyph->size = size * 0.7;
  glyph->color = tk::Color::lerp(scheme.surface, scheme.onSurfaceVariant, 0.5);
  return tk::mk<tk::SizedBox>(size, size, tk::mk<tk::Center>(glyph));
}

tk::ViewPtr GroupMonogram::build(tk::BuildContext& ctx) const {
  const QString mark = monogramOf(name);
  if (mark.isEmpty()) return tk::mk<ImagePlaceholder>();
  const double size = iconSizeOf(ctx);
  tk::TextStyle style;
  style.fontWeight = 600;
  style.fontSize = size * 0.62;
  style.height = 1;
  style.letterSpacing = 0;
  style.color = tessel::IconThemeScope::of(ctx).color.value_or(tessel::Theme::of(ctx)->colorScheme()->onSurface);
  auto text = tk::mk<tessel::EmojiText>(mark);
  text->style = style;
  text->maxLines = 1;
  return tk::mk<tk::SizedBox>(size, size, tk::mk<tk::Center>(text));
}

tk::ViewPtr BytesImage::build(tk::BuildContext& ctx) const {
  const double size = iconSizeOf(ctx);
  // Both kinds of picture end here on failure, an SVG by an exception and a bitmap by a null
  // image. `onError` runs in the middle of a build; the one ImageCacheState sets only drops
  // remembered bytes.
  auto failed = [&]() -> tk::ViewPtr {
    if (onError) onError();
    return fallback ? fallback : tk::mk<ImagePlaceholder>();
  };
  if (svg) {
    std::shared_ptr<const tk::SvgImage> doc;
    try {
      doc = tk::SvgImage::fromBytes(bytes);
    } catch (const std::exception&) {
      return failed();
    }
    auto picture = tk::mk<tk::SvgPicture>(doc);
    picture->width = size;
    picture->height = size;
    return tk::mk<tk::SizedBox>(size, size, tk::mk<tk::Center>(picture));
  }
  QImage image = decodeIconImage(bytes);
  if (image.isNull()) return failed();
  auto raw = tk::mk<tk::RawImage>(image);
  raw->width = size;
  raw->height = size;
  // Shrinks to fit but does not enlarge, unlike the `contain` of packageIconImage.
  raw->fit = tk::BoxFit::scaleDown;
  return tk::mk<tk::SizedBox>(size, size, tk::mk<tk::Center>(raw));
}

tk::ViewPtr CommonTargetIcon::build(tk::BuildContext& ctx) const {
  auto sized = [&](tk::ViewPtr body) -> tk::ViewPtr {
    if (!size) return body;
    // The size travels by the icon theme, as the views below read it through iconSizeOf; without
    // one they keep the theme around them.
    tessel::IconThemeData theme = tessel::IconThemeScope::of(ctx);
    theme.size = *size;
    return tk::mk<tessel::IconThemeScope>(theme, std::move(body));
  };
  tk::ViewPtr fallbackView = fallback ? fallback : tk::mk<ImagePlaceholder>();
  if (icon.isEmpty()) return sized(fallbackView);
  TargetIcons* icons = nullptr;
  if (sc::Container* c = tk::ProviderScope::containerOf(ctx)) icons = c->read(targetIconsProvider);
  std::optional<QByteArray> bytes;
  if (icons) bytes = icons->decodeDataUri(icon);
  else if (icon.contains(QLatin1String("base64,"))) bytes = getBase64(icon);
  if (bytes) return sized(tk::mk<BytesImage>(*bytes, isSvg(icon), fallbackView));
  return sized(tk::mk<ImageCacheView>(icon, fallbackView, icons));
}

namespace {

class ImageCacheState : public tk::State<ImageCacheView> {
 public:
  void initState() override {
    // Remembered bytes are drawn in the first frame; the load still runs to renew them.
    bytes_ = remembered(view().url);
    load();
  }
  void didUpdateView(const tk::View& old) override {
    if (static_cast<const ImageCacheView&>(old).url == view().url) return;
    bytes_ = remembered(view().url);
    failed_ = false;
    load();
  }
  // Lets go of the callbacks, which hold a plain `this`.
  void dispose() override { load_.reset(); }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    if (bytes_) {
      auto image = tk::mk<BytesImage>(*bytes_, isSvg(view().url), view().fallback);
      TargetIcons* icons = view().icons;
      QString url = view().url;
      // A broken download is fetched again next time.
      image->onError = [icons, url] {
        if (icons) icons->remoteIcons().remove(url);
      };
      return image;
    }
    // Nothing to wait for gives the fallback; while a load is on, an empty box of the same size
    // avoids a flash of it.
    if (failed_ || view().url.isEmpty() || !view().icons) return view().fallback;
    const double size = iconSizeOf(ctx);
    return tk::mk<tk::SizedBox>(size, size);
  }

 private:
  std::optional<QByteArray> remembered(const QString& url) {
    if (!view().icons) return std::nullopt;
    auto held = view().icons->remoteIcons().read(url);
    return held ? *held : std::nullopt;
  }
  void load() {
    // The old handle goes first, so that a late answer for the former URL cannot land in this
    // state.
    load_.reset();
    if (view().url.isEmpty() || !view().icons) return;
    const QString url = view().url;
    load_ = view().icons->loadRemote(
        url,
        [this](const QByteArray& bytes) {
          if (mounted()) setState([&] { bytes_ = bytes; });
        },
        [this] {
          // A failed refresh leaves the stale picture in place.
          if (mounted() && !bytes_) setState([&] { failed_ = true; });
        },
        [url](const QString& reason) { commonPrint().log(QStringLiteral("Failed to read icon ") + url + QStringLiteral(": ") + reason, LogLevel::info); });
  }
  std::optional<QByteArray> bytes_;
  bool failed_ = false;
  std::shared_ptr<void> load_;
};

}  // namespace

std::unique_ptr<tk::StateBase> ImageCacheView::createState() const { return std::make_unique<ImageCacheState>(); }

}  // namespace ks::widgets

namespace ks::widgets {

tk::ViewPtr packageIconImage(const QImage& image, double size) {
  auto raw = tk::mk<tk::RawImage>(image);
  raw->width = size;
  raw->height = size;
  raw->fit = tk::BoxFit::contain;
  return tk::mk<tk::SizedBox>(size, size, tk::mk<tk::Center>(raw));
}

namespace {

class OwnPackageIconState : public tk::State<OwnPackageIcon> {
 public:
  void initState() override { resolve(); }
  void didUpdateView(const tk::View& old) override {
    if (static_cast<const OwnPackageIcon&>(old).packageName != view().packageName) resolve();
  }
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    tk::ViewPtr image;
    if (current_) image = packageIconImage(*current_, view().size);
    else if (loading_) image = tk::mk<tk::SizedBox>(view().size, view().size);
    return view().builder(ctx, image);
  }

 private:
  void resolve() {
    // Each call outdates the requests before it; an answer for the previous package is told by its
    // older number.
    const int request = ++requests_;
    current_.reset();
    loading_ = false;
    desktop::AppIconSource* source = view().source;
    if (!source)
      if (sc::Container* c = tk::ProviderScope::containerOf(context())) source = c->read(packageIconSourceProvider);
    if (view().packageName.isEmpty() || !source) return;
    if (auto cached = source->getCachedOwnPackageIcon(view().packageName)) {
      // No setState: this runs from initState or didUpdateView, before the build that uses it.
      current_ = *cached;
      return;
    }
    loading_ = true;
    auto pending = source->getOwnPackageIcon(view().packageName);
    std::weak_ptr<bool> alive = alive_;
    pending.onSettled([this, alive, pending, request] {
      // The flag comes first, since it is the only test that does not touch this state, which may
      // be gone.
      if (alive.expired() || !mounted() || request != requests_) return;
      // An error counts as no icon: `loaded` gets null, and the builder then a null image.
      loaded(pending.hasError() ? nullptr : pending.get());
    });
  }
  void loaded(const desktop::IconImage& image) {
    if (!image) return setState([this] { loading_ = false; });
    if (image == current_) return;
    setState([&] {
      current_ = image;
      loading_ = false;
    });
  }
  desktop::IconImage current_;
  bool loading_ = false;
  int requests_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> OwnPackageIcon::createState() const { return std::make_unique<OwnPackageIconState>(); }

}  // namespace ks::widgets
