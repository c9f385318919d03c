#pragma once
// Icons of proxy groups, outbounds and icon sets: from a URL (through the icon caches), from a
// base64 data URI, or a monogram or placeholder when there is no usable picture.
#include "platform/state/container.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/common/desktop/app_icons.h"
#include "verdane/database/records.h"
#include "verdane/models/app/stored_items.h"
#include "verdane/widgets/icon_cache.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace ks::widgets {

// The icon caches of one process: decoded data URIs, the last bytes of each URL, and the file
// cache of downloads. Owns all three; built by start-up and handed in through its provider.
class TargetIcons {
 public:
  explicit TargetIcons(IconFileCache::Options files, QNetworkAccessManager* network = nullptr);
  // The bytes of a data URI ("…base64,…"), decoded once and remembered (absence too); none for
  // other texts and bad payloads.
  std::optional<QByteArray> decodeDataUri(const QString& icon);
  // Streams the bytes for a URL: the cached file at once (even a stale one), then a download when
  // it was missing or stale; each value is remembered under the URL, and equal contents keep the
  // remembered instance. A download that fails or a file that cannot be read goes to `onError`
  // with its reason. `onEnd` runs last, also when nothing came. Dropping the returned handle
  // stops the callbacks.
  std::shared_ptr<void> loadRemote(const QString& url, std::function<void(const QByteArray&)> onBytes,
                                   std::function<void()> onEnd, std::function<void(const QString&)> onError = {});
  IconBytesCache& decodedIcons() { return decoded_; }
  IconBytesCache& remoteIcons() { return remote_; }
  IconFileCache& files() { return files_; }

 private:
  IconBytesCache decoded_;
  IconBytesCache remote_;
  IconFileCache files_;
};

TargetIcons* noTargetIcons(sc::Ref);
// The process's icon caches; none until start-up hands them in, and until then icons show their
// fallbacks.
inline constexpr sc::Provider<TargetIcons*> targetIconsProvider{"targetIconsProvider", sc::keepAlive, &noTargetIcons};

// A recently used icon as an icon-set entry: no name for a data URI, else the URL's file name.
IconSetIcon recordIcon(const db::IconRecord& record);
// The mark of a name: its first letter or digit upper-cased, else its first grapheme; empty for
// an empty name.
QString monogramOf(const QString& name);
// Raster bytes decoded to fit 48 × 48 pixels (never enlarged), through the toolkit's image cache;
// a null image when they are no picture or declare more than 8192 pixels a side.
QImage decodeIconImage(const QByteArray& bytes);

// Loads and decodes every distinct remote icon not yet held, all at once; completes when each
// has loaded and decoded or failed (failures are logged and end that icon only).
rt::Future<void> precacheTargetIcons(TargetIcons& icons, const QStringList& iconStrings);

// The icon of a target: the picture of `icon`, else `fallback`, else the placeholder. Drawn at
// `size` when given (the fallback too, through an icon theme of that size keeping the ambient
// colour), else at the icon theme's size (24 without one).
class CommonTargetIcon : public tk::StatelessView {
 public:
  explicit CommonTargetIcon(QString icon, tk::ViewPtr fallback = {}, std::optional<double> size = {})
      : icon(std::move(icon)), fallback(std::move(fallback)), size(size) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString icon;
  tk::ViewPtr fallback;
  std::optional<double> size;
};

// A name's mark centred in a square of the icon size, or the placeholder when it has none.
class GroupMonogram : public tk::StatelessView {
 public:
  explicit GroupMonogram(QString name) : name(std::move(name)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString name;
};

// The image-stack glyph of an icon without a picture.
class ImagePlaceholder : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

// Bytes drawn at the icon size (SVG or raster), or `fallback` with `onError` called when they
// do not decode.
class BytesImage : public tk::StatelessView {
 public:
  BytesImage(QByteArray bytes, bool svg, tk::ViewPtr fallback) : bytes(std::move(bytes)), svg(svg), fallback(std::move(fallback)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QByteArray bytes;
  bool svg;
  tk::ViewPtr fallback;
  std::function<void()> onError;
};

// A remote icon through the caches: an empty square while it loads, the picture, or `fallback`
// once loading ended without one. Its state owns the current load.
class ImageCacheView : public tk::StatefulView {
 public:
  ImageCacheView(QString url, tk::ViewPtr fallback, TargetIcons* icons)
      : url(std::move(url)), fallback(std::move(fallback)), icons(icons) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  QString url;
  tk::ViewPtr fallback;
  TargetIcons* icons;  // not owned; null: no remote icons
};

// `image` at `size` × `size`, centred and filtered, the old image kept while a new one comes.
tk::ViewPtr packageIconImage(const QImage& image, double size);

// The icon of an installed program, handed to `builder` to frame: the program's own icon, an
// empty square while it loads, or nothing. Its state owns the pending load's counter.
class OwnPackageIcon : public tk::StatefulView {
 public:
  OwnPackageIcon(QString packageName, double size, std::function<tk::ViewPtr(tk::BuildContext&, tk::ViewPtr)> builder,
                 desktop::AppIconSource* source)
      : packageName(std::move(packageName)), size(size), builder(std::move(builder)), source(source) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  QString packageName;
  double size;
  std::function<tk::ViewPtr(tk::BuildContext&, tk::ViewPtr)> builder;
  desktop::AppIconSource* source;  // not owned; null: the one start-up installs (packageIconSourceProvider)
};

// The icon size of the context: the icon theme's, else 24.
double iconSizeOf(tk::BuildContext& ctx);

}  // namespace ks::widgets
