/*
 * Builds the views that stand in for the pictures of a rich text body, in an article and a notice
 * form. Both normalise the source first, then split by scheme: a data: address is decoded by
 * DataImage, anything else goes to the toolkit's network image with request headers of its own.
 * Both paths of a picture share one failure builder, so a bad download and bad inline bytes look
 * the same. The article form keeps a retry count as state; the notice form keeps none. The result
 * is wrapped in a semantics node that carries the alt text.
 */
#include "verdane/widgets/rich_text_images.h"

#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/container.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/network_image.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/raw_image.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/state/state_binding.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/common/html_content/panel_text.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/state_global.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/glyphs.h"

#include <QByteArray>
#include <QUrl>
#include <cmath>

namespace ks::widgets {

using tk::mk;
using tk::ViewPtr;

namespace {

// Gives an empty string when there is no provider container or no global state; requestHeaders
// then gets an empty agent.
QString userAgentOf(tk::BuildContext& ctx) {
  sc::Container* c = tk::ProviderScope::containerOf(ctx);
  GlobalState* g = c ? c->read(globalStateProvider) : nullptr;
  return g ? g->browserUserAgent() : QString();
}

// Headers with an empty value are dropped, so a value that is not known is left out of the request
// instead of being sent blank.
QList<QPair<QByteArray, QByteArray>> requestHeaders(const QString& url, const QString& userAgent) {
  QList<QPair<QByteArray, QByteArray>> out;
  const QMap<QString, QString> headers = html::httpHeadersForRichHtmlImage(url, userAgent);
  for (auto it = headers.begin(); it != headers.end(); ++it)
    if (!it.value().isEmpty()) out.append({it.key().toUtf8(), it.value().toUtf8()});
  return out;
}

// Converts logical to physical pixels, so that a picture is decoded no larger than it is drawn:
// 360 at a ratio of 3 gives 1080. The lower bound keeps a tiny width from rounding to 0, and the
// upper one caps the memory of a decode: 2000 at 3 gives 4096, not 6000.
int decodeWidthFor(double width, double dpr) { return std::clamp(int(std::lround(width * dpr)), 1, 4096); }

// The bytes of a data: address; empty when it is not one.
QByteArray dataBytes(const QString& src) {
  // The first comma ends the header; later ones belong to the payload. In
  // "data:image/png;base64,AAEC" it is at index 21, so the header is the 16 characters
  // "image/png;base64" and the payload decodes to the bytes 0, 1, 2. Without the base64 mark the
  // payload is read as percent-encoded text, where "a%20b" becomes "a b".
  const int comma = src.indexOf(QLatin1Char(','));
  if (!src.startsWith(QLatin1String("data:"), Qt::CaseInsensitive) || comma < 0) return {};
  const QString meta = src.mid(5, comma - 5);
  const QByteArray payload = src.mid(comma + 1).toUtf8();
  if (meta.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)) return QByteArray::fromBase64(payload);
  return QByteArray::fromPercentEncoding(payload);
}

// An image node for assistive tools, named by the alt text.
ViewPtr imageSemantics(const QString& alt, ViewPtr child) {
  tk::SemanticsConfiguration c;
  c.isImage = true;
  c.label = alt;
  return mk<tk::Semantics>(c, std::move(child));
}

using ErrorBuilder = std::function<ViewPtr(tk::BuildContext&)>;

// A data: image decoded once off the UI thread; shows nothing until then, `onError` on bad bytes.
class DataImage : public tk::StatefulView {
 public:
  DataImage(QString src, int decodeWidth, ErrorBuilder onError) : src(std::move(src)), decodeWidth(decodeWidth), onError(std::move(onError)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  QString src;
  int decodeWidth;
  ErrorBuilder onError;
};

// Shows one of three things: the error view when failed_ is set, nothing while image_ is null,
// else the picture. The failure is tested first because image_ is null in that case too.
class DataImageState : public tk::State<DataImage> {
 public:
  void initState() override { decode(); }
  void didUpdateView(const tk::View& oldView) override {
    const auto& old = static_cast<const DataImage&>(oldView);
    // A rebuilt parent passes a new view with the same source and width, which must not start
    // another decode. A new onError needs no check, since build reads it from the current view.
    if (old.src != view().src || old.decodeWidth != view().decodeWidth) decode();
  }
  ViewPtr build(tk::BuildContext& ctx) override {
    if (failed_) return view().onError(ctx);
    if (image_.isNull()) return tk::SizedBox::shrink();
    return mk<tk::RawImage>(image_);
  }

 private:
  // The old picture is dropped before the new bytes are decoded, so it does not stay on screen
  // under a new source. Input without bytes fails at once and starts no background work.
  void decode() {
    const QByteArray bytes = dataBytes(view().src);
    image_ = QImage();
    failed_ = bytes.isEmpty();
    if (failed_) return;
    // Numbers the decodes that start. If decode 1 is still running when a new width starts decode
    // 2, the result of 1 finds serial_ at 2 and is ignored, even when it arrives last.
    const int serial = ++serial_;
    std::weak_ptr<int> alive = alive_;
    rt::Future<QImage> f = tk::NetworkImageLoader::decodeInBackground(bytes, view().decodeWidth, std::nullopt);
    f.onSettled([this, alive, serial, f] {
      // The expiry test has to come first: serial_ and mounted() are reached through this, which
      // is gone once alive has expired.
      if (alive.expired() || serial != serial_ || !mounted()) return;
      setState([&] {
        // A decoder can report failure by an exception or by a null image, and both lead to the
        // error view.
        try {
          image_ = f.get();
          failed_ = image_.isNull();
        } catch (...) {
          failed_ = true;
        }
      });
    });
  }
  QImage image_;
  bool failed_ = false;
  int serial_ = 0;
  // Its value is never read; it expires together with this state, which is what the weak pointer
  // in decode watches.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

std::unique_ptr<tk::StateBase> DataImage::createState() const { return std::make_unique<DataImageState>(); }

// Holds the retry count across rebuilds of the parent, so a new width or theme does not put the
// cache key back to its first value.
class RichHtmlNetworkImageState : public tk::State<RichHtmlNetworkImage> {
 public:
  ViewPtr build(tk::BuildContext& ctx) override {
    const QString url = html::normalizeRichHtmlImageUrl(view().src);
    // An empty result leaves no gap and no semantics node, so the alt text is not announced
    // either.
    if (url.isEmpty()) return tk::SizedBox::shrink();
    const double width = view().width;
    const tessel::ColorScheme& scheme = *tessel::Theme::of(ctx)->colorScheme();
    const int decodeWidth = decodeWidthFor(width, tk::MediaQuery::devicePixelRatioOf(ctx));
    const int retry = retryCount_;
    ErrorBuilder failure = [this, width](tk::BuildContext& c) { return failurePanel(c, width); };
    ViewPtr picture;
    if (url.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
      picture = mk<DataImage>(url, decodeWidth, failure);
    } else {
      auto image = mk<tk::NetworkImage>(url);
      image->headers = requestHeaders(url, userAgentOf(ctx));
      // The count changes the key but not the address that is requested: the first load is stored
      // under the address plus "#0", and one press of the button makes it "#1", which the failed
      // entry cannot answer. A rebuild without a press keeps the key and can reuse the cached
      // picture.
      image->cacheKey = url + QLatin1Char('#') + QString::number(retry);
      image->decodeWidth = decodeWidth;
      image->fit = tk::BoxFit::contain;
      image->fadeInDuration = tk::Duration(std::chrono::milliseconds(200));
      const tk::Color spinner = scheme.primary;
      // The fixed height of 140 reserves room for the spinner; the text below still moves once the
      // picture has its real height.
      image->loadingBuilder = [width, spinner](tk::BuildContext&, const std::optional<tk::DownloadProgress>&) -> ViewPtr {
        auto indicator = mk<tessel::ActivityIndicator>();
        indicator->color = spinner;
        return mk<tk::SizedBox>(width, 140, mk<tk::Center>(indicator));
      };
      image->errorBuilder = [failure](tk::BuildContext& c, const QString&) { return failure(c); };
      picture = image;
    }
    auto box = mk<tk::Container>(mk<tk::Center>(tk::ClipRRect(tk::BorderRadius::circular(8), picture)));
    box->width = width;
    box->margin = tk::EdgeInsets::symmetric(0, 8);
    return imageSemantics(view().alt, box);
  }

 private:
  // Runs in a later build than the one that made the callback, so it reads the theme and texts
  // again from the context it is given. The alt text and the gap above it are added together, so a
  // picture without one has no double gap.
  ViewPtr failurePanel(tk::BuildContext& ctx, double width) {
    const tessel::ColorScheme& scheme = *tessel::Theme::of(ctx)->colorScheme();
    const AppLocalizations& texts = AppContextExtension::appLocalizations(ctx);
    auto glyph = mk<tessel::GlyphIcon>(AppGlyphs::brokenImage());
    glyph->color = scheme.error;
    glyph->size = 28;
    tk::Views column{glyph};
    if (!view().alt.isEmpty()) {
      tk::TextStyle style;
      style.fontSize = 12;
      style.color = scheme.onErrorContainer;
      auto alt = mk<tk::Text>(view().alt, style);
      alt->textAlign = tk::TextAlign::center;
      column.push_back(mk<tk::SizedBox>(0, 6));
      column.push_back(alt);
    }
    column.push_back(mk<tk::SizedBox>(0, 8));
    // The press changes the count inside setState, which makes build run again with the new cache
    // key.
    auto retry = mk<tessel::TextButton>(mk<tk::Text>(texts.retry()), [this] { setState([&] { ++retryCount_; }); });
    retry->icon = mk<tessel::GlyphIcon>(AppGlyphs::refresh());
    column.push_back(retry);
    auto col = mk<tk::Column>(column);
    // Without this the column would take all the height it is offered, and the panel would grow
    // with it.
    col->mainAxisSize = tk::MainAxisSize::min;
    auto panel = mk<tk::Container>(col);
    panel->width = width;
    panel->padding = tk::EdgeInsets::all(12);
    tk::BoxDecoration d;
    d.color = scheme.errorContainer.withOpacity(0.35);
    d.border = tk::BorderSide{scheme.outlineVariant.withOpacity(0.5), 1};
    d.borderRadius = tk::BorderRadius::circular(8);
    panel->decoration = d;
    return panel;
  }

  int retryCount_ = 0;
};

}  // namespace

std::unique_ptr<tk::StateBase> RichHtmlNetworkImage::createState() const { return std::make_unique<RichHtmlNetworkImageState>(); }

// With the alt text "Map" the page shows the literal followed by ": Map"; without one the colon is
// left out as well.
QString noticeImageFailureText(tk::BuildContext& ctx, const QString& alt, bool inDialog) {
  if (inDialog) return AppContextExtension::appLocalizations(ctx).loadingFailedDesc() + QLatin1Char(' ') + alt;
  // One text in every language, as the panels' own pages write it.
  const QString text = QStringLiteral("图片加载失败");
  return alt.isEmpty() ? text : text + QStringLiteral(": ") + alt;
}

// Without state there is no retry button and no cache key of its own: the network image is left to
// its default key.
ViewPtr NoticeContentImage::build(tk::BuildContext& ctx) const {
  const QString url = html::normalizeRichHtmlImageUrl(src);
  if (url.isEmpty()) return tk::SizedBox::shrink();
  const tessel::ColorScheme& scheme = *tessel::Theme::of(ctx)->colorScheme();
  const int decodeWidth = decodeWidthFor(width, tk::MediaQuery::devicePixelRatioOf(ctx));
  const QString failureText = noticeImageFailureText(ctx, alt, inDialog);
  const double w = width;
  const bool dialog = inDialog;
  // Captures plain values and not this, since the view may have been replaced by the time a load
  // fails. The colours come from the context of that moment.
  ErrorBuilder failure = [failureText, w, dialog](tk::BuildContext& c) -> ViewPtr {
    const tessel::ColorScheme& s = *tessel::Theme::of(c)->colorScheme();
    auto glyph = mk<tessel::GlyphIcon>(AppGlyphs::brokenImage());
    glyph->color = s.error;
    glyph->size = 20;
    tk::TextStyle style;
    style.fontSize = 12;
    style.color = s.onErrorContainer;
    // Expanded gives the text the width left beside the glyph, so a long alt text wraps inside the
    // row.
    auto row = mk<tk::Row>(tk::Views{glyph, mk<tk::SizedBox>(8, 0), tk::Expanded(mk<tk::Text>(failureText, style))});
    auto box = mk<tk::Container>(row);
    box->width = w;
    if (dialog) {
      box->padding = tk::EdgeInsets::all(8);
      tk::BoxDecoration d;
      d.color = s.errorContainer;
      d.borderRadius = tk::BorderRadius::circular(4);
      box->decoration = d;
    } else {
      box->padding = tk::EdgeInsets::all(12);
      box->color = s.errorContainer.withOpacity(0.3);
    }
    return box;
  };
  ViewPtr picture;
  if (url.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
    picture = mk<DataImage>(url, decodeWidth, failure);
  } else {
    auto image = mk<tk::NetworkImage>(url);
    image->headers = requestHeaders(url, userAgentOf(ctx));
    image->decodeWidth = decodeWidth;
    image->fit = tk::BoxFit::contain;
    // Nothing shows until the first progress report. The test for a total above 0 guards the
    // division: 30 of 120 bytes gives 0.25, while an unknown or zero total falls back to the
    // spinner. The clamp holds the bar at 1 when more arrives than was announced.
    image->loadingBuilder = [w](tk::BuildContext&, const std::optional<tk::DownloadProgress>& p) -> ViewPtr {
      if (!p) return tk::SizedBox::shrink();
      ViewPtr indicator;
      if (p->total && *p->total > 0) {
        auto bar = mk<tessel::LinearProgressIndicator>();
        bar->value = std::clamp(double(p->received) / double(*p->total), 0.0, 1.0);
        indicator = bar;
      } else {
        indicator = mk<tessel::ActivityIndicator>();
      }
      return mk<tk::SizedBox>(w, -1, mk<tk::Padding>(tk::EdgeInsets::all(24), mk<tk::Center>(indicator)));
    };
    image->errorBuilder = [failure](tk::BuildContext& c, const QString&) { return failure(c); };
    picture = image;
  }
  // The frame goes around whatever the picture currently shows, so the progress and the failure
  // row are framed too.
  if (!inDialog) {
    tk::BoxDecoration frame;
    frame.border = tk::BorderSide{scheme.outlineVariant, 1};
    frame.borderRadius = tk::BorderRadius::circular(8);
    // The clip radius is the frame's 8 less its border of 1, which keeps the corners of the
    // picture inside the curve of the line; the padding of 1 leaves room for that line.
    auto framed = mk<tk::Container>(tk::ClipRRect(tk::BorderRadius::circular(7), picture));
    framed->decoration = frame;
    framed->padding = tk::EdgeInsets::all(1);
    picture = framed;
  }
  auto box = mk<tk::Container>(mk<tk::Center>(picture));
  box->width = w;
  // No space at the sides and 8 above and below, so the box keeps the full width it was given.
  box->margin = tk::EdgeInsets::symmetric(0, 8);
  return imageSemantics(alt, box);
}

}  // namespace ks::widgets
