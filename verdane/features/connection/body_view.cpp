/*
 * Shows a body's content as a list section, with a read-only editor page for its full text and a
 * hex page for its bytes. MitmBodySection::build picks the rows by content.kind, and their taps
 * push one of the two pages; free functions supply the type label, the notes and the hex line
 * arithmetic. The hex page measures one character, works out how many bytes fit across, and makes
 * its lines on demand from the byte buffer. Tap handlers hold the build context as a plain pointer
 * and ask mounted() before using it.
 */
#include "verdane/features/connection/body_view.h"

#include "tessel_ui/shell/route_motion.h"

#include "platform/runtime/runtime.h"
#include "platform/toolkit/painting/image_codec.h"
#include "platform/toolkit/painting/text_painter.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/sliver_main_axis_group.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/raw_image.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/sliver_list.h"
#include "platform/toolkit/widgets/sliver_padding.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/controls/list_header.h"
#include "tessel_ui/shell/page_push.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/code_font.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/text_style.h"
#include "verdane/features/connection/connection_views.h"
#include "verdane/features/connection/exchange_menu.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/core_derived.h"
#include "verdane/pages/editor/editor_page.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/preview_choice.h"

#include <cmath>

namespace ks::features {

namespace ctxx = tessel::BuildContextExtension;

namespace {

// In logical pixels: it caps the displayed picture and, multiplied by the device pixel ratio, sets
// the height to decode at.
constexpr double kImageHeight = 240;

tk::TextStyle monoFootnote(tk::BuildContext& ctx) {
  return tessel::FontFamilyTextStyle::toJetBrainsMono(tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::footnote));
}

// A highlight language without a case of its own opens as plain text.
pages::Language editorLanguageOf(HighlightLanguage l) {
  switch (l) {
    case HighlightLanguage::yaml: return pages::Language::yaml;
    case HighlightLanguage::json: return pages::Language::json;
    case HighlightLanguage::javaScript: return pages::Language::javaScript;
    case HighlightLanguage::ini: return pages::Language::ini;
    case HighlightLanguage::xml: return pages::Language::xml;
    default: return pages::Language::text;
  }
}

// The recorded size and a chevron: the trailing part of rows that open the hex page.
tk::ViewPtr sizeChevron(tk::BuildContext& ctx, qint64 bytes) {
  auto size = tk::mk<tk::Text>(trafficText(bytes), tessel::TextStyleExtension::toTabular(ctxx::listValueStyle(ctx)));
  auto chevron = tk::mk<tessel::GlyphIcon>(widgets::AppGlyphs::chevron());
  chevron->size = 16;
  auto row = tk::mk<tk::Row>(tk::Views{tk::ViewPtr(size), tk::mk<tk::SizedBox>(4, 0), tk::ViewPtr(chevron)});
  // Keeps the trailing part as narrow as its content, so the title gets the remaining width.
  row->mainAxisSize = tk::MainAxisSize::min;
  row->crossAxisAlignment = tk::CrossAxisAlignment::center;
  return row;
}

tk::ViewPtr row(tk::ViewPtr title, tk::ViewPtr trailing, tk::Fn<void()> onTap) {
  auto item = tk::mk<tessel::DecorationListItem>(std::move(title));
  item->trailing = std::move(trailing);
  item->onTap = std::move(onTap);
  return item;
}

// The body's picture, decoded once per content at the displayed height; "Binary data" when the
// bytes are no image.
class BodyImage : public tk::StatefulView {
 public:
  explicit BodyImage(QByteArray bytes) : bytes(std::move(bytes)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  QByteArray bytes;
};

// Keeps the decoded picture between rebuilds; build decodes again only when the byte buffer or the
// target height differs from the last attempt.
class BodyImageState : public tk::State<BodyImage> {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    // Device pixels: at a ratio of 2.5 the target is 600. A changed ratio changes the target and
    // so triggers a new decode.
    const int target = int(std::lround(kImageHeight * tk::MediaQuery::devicePixelRatioOf(ctx)));
    // Compares the buffer's address, not its contents. Copies of a QByteArray share one buffer
    // until modified, so a rebuilt view carrying the same body matches without reading the bytes.
    if (!decoded_ || key_ != view().bytes.constData() || height_ != target) {
      key_ = view().bytes.constData();
      height_ = target;
      // A cut-short body or a format the decoder lacks is no picture.
      try {
        image_ = tk::decodeImage(view().bytes, std::nullopt, target);
      } catch (const std::exception&) {
        image_ = QImage();
      }
      // Set after a failure too, so a body that cannot be decoded is not tried again on each
      // rebuild; the null image then selects the text fallback.
      decoded_ = true;
    }
    if (image_.isNull()) return tk::mk<tk::Text>(widgets::AppContextExtension::appLocalizations(ctx).binaryData());
    const double dpr = std::max(1.0, tk::MediaQuery::devicePixelRatioOf(ctx));
    auto picture = tk::mk<tk::RawImage>(image_);
    // Converts decoded pixels back to logical ones, so a small picture is not stretched to the
    // full height: 300 pixels at ratio 2 show 150 high, while 600 would give 300 and is capped at
    // 240.
    picture->height = std::min(kImageHeight, image_.height() / dpr);
    tk::SemanticsConfiguration sem;
    sem.isImage = true;
    sem.label = widgets::AppContextExtension::appLocalizations(ctx).httpBodyImage();
    auto box = tk::mk<tk::ConstrainedBox>(tk::BoxConstraints{0, tk::kInfinity, 0, kImageHeight}, picture);
    return tk::mk<tk::Semantics>(sem, tk::mk<tk::Center>(box));
  }

 private:
  bool decoded_ = false;
  // The address last decoded, used for comparison only and never read through.
  const char* key_ = nullptr;
  int height_ = 0;
  QImage image_;
};

std::unique_ptr<tk::StateBase> BodyImage::createState() const { return std::make_unique<BodyImageState>(); }

}  // namespace

// The protobuf test comes first because it looks at the format, while the tests after it look at
// the kind and would otherwise decide the label. The content type matters only for the xml
// language, where it separates HTML from XML; application/xhtml+xml contains "html" and so is
// labelled HTML.
QString mitmBodyTypeLabel(const AppLocalizations& l, const MitmBodyContent& content, const QString& contentType) {
  if (content.format == MitmBodyFormat::protobuf) return QStringLiteral("Protobuf");
  if (content.kind == MitmBodyKind::binary) return l.binaryData();
  if (content.kind == MitmBodyKind::image) return l.httpBodyImage();
  switch (content.language) {
    case HighlightLanguage::json: return QStringLiteral("JSON");
    case HighlightLanguage::javaScript: return QStringLiteral("JavaScript");
    case HighlightLanguage::xml:
      return contentType.toLower().contains(u"html") ? QStringLiteral("HTML") : QStringLiteral("XML");
    default: return l.httpBodyText();
  }
}

QStringList mitmBodyNotes(const AppLocalizations& l, const MitmBodyContent& content) {
  QStringList notes;
  // An encoding note takes the place of the truncation note, so at most one of these two appears;
  // the protobuf note can follow either.
  if (!content.encoding.isEmpty()) notes << l.httpBodyUndecoded(content.encoding);
  else if (content.truncated) notes << l.httpBodyTruncated();
  if (content.format == MitmBodyFormat::protobuf) notes << l.httpBodyProtobufGuess();
  return notes;
}

// Tries 16, 12, then 8 bytes, counting 4 characters per byte plus 3 and the offset digits. With 8
// digits, 8-unit characters and a width of 400, the needs are 600, 472 and 344, so 8 is chosen.
// The fallback of 4 is returned without a width test, so a very narrow page may still be too small
// for it.
int mitmHexBytesPerLine(double width, double charWidth, qint64 byteCount) {
  const int digits = mitmHexOffsetDigits(byteCount);
  for (int perLine : {16, 12, 8})
    if ((digits + 4 * perLine + 3) * charWidth <= width) return perLine;
  return 4;
}

qint64 mitmHexLineCount(qint64 byteCount, int perLine) {
  if (byteCount <= 0 || perLine <= 0) return 0;
  // Rounds up so that a partial last line counts: 33 bytes at 16 a line give 48 / 16 = 3. The
  // guard above also keeps perLine from being a zero divisor.
  return (byteCount + perLine - 1) / perLine;
}

void MitmBodySection::open(tk::BuildContext& ctx) const {
  auto page = tk::mk<pages::EditorPage>(label, editorLanguageOf(content.language), EditorSchema::config);
  // Passes the full text; the section itself shows only content.preview.
  page->text = content.text;
  page->titleEditable = false;
  page->readOnly = true;
  (void)tessel::BaseNavigator::push(ctx, page);
}

tk::ViewPtr MitmBodySection::build(tk::BuildContext& ctx) const {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  if (content.bytes.isEmpty())
    return widgets::generateSection({centredRow(l.httpBodyNotKept())}, label, atTop);

  // The handlers share ownership of the section, so its label and content outlive a rebuild that
  // replaces it. This needs the section to be owned by a shared_ptr, as views made with tk::mk are
  // used here.
  auto self = std::static_pointer_cast<const MitmBodySection>(shared_from_this());
  tk::BuildContext* at = &ctx;
  auto openHex = [at, self] {
    if (!at->mounted()) return;
    (void)tessel::BaseNavigator::push(*at, tk::mk<MitmHexPage>(self->label, self->content));
  };
  auto openText = [at, self] {
    if (at->mounted()) self->open(*at);
  };
  // The bytes held in content, shown beside the rows that open the hex page. The header prints the
  // separate size member, so the two figures can differ.
  const qint64 recorded = content.bytes.size();
  tk::Views rows;
  switch (content.kind) {
    case MitmBodyKind::binary:
      rows.push_back(row(tk::mk<tk::Text>(l.binaryData()), sizeChevron(ctx, recorded), openHex));
      break;
    case MitmBodyKind::image:
      rows.push_back(tk::mk<tessel::DecorationListItem>(tk::mk<BodyImage>(content.bytes)));
      rows.push_back(row(tk::mk<tk::Text>(l.hex()), sizeChevron(ctx, recorded), openHex));
      break;
    case MitmBodyKind::text: {
      auto preview = tk::mk<tk::Text>(content.preview, monoFootnote(ctx));
      rows.push_back(row(preview, nullptr, openText));
      // A preview as long as the text already shows everything, so the extra row appears only when
      // something was cut. Tapping the preview opens the full text in either case.
      if (content.preview.size() < content.text.size()) {
        auto chevron = tk::mk<tessel::GlyphIcon>(widgets::AppGlyphs::chevron());
        chevron->size = 16;
        rows.push_back(row(tk::mk<tk::Text>(l.viewAll()), chevron, openText));
      }
      rows.push_back(row(tk::mk<tk::Text>(l.hex()), sizeChevron(ctx, recorded), openHex));
      break;
    }
  }
  auto header = tk::mk<tessel::ListHeader>(label);
  header->atTop = atTop;
  header->subtitle = trafficText(size) + QStringLiteral(" · ") + mitmBodyTypeLabel(l, content, contentType);
  tk::Views parts{header, widgets::generateGroup(std::move(rows))};
  const QStringList notes = mitmBodyNotes(l, content);
  if (!notes.isEmpty()) {
    auto footer = tk::mk<tessel::ListFooter>(notes.join(QLatin1Char('\n')));
    footer->last = true;
    parts.push_back(footer);
  }
  auto column = tk::mk<tk::Column>(std::move(parts));
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  column->mainAxisSize = tk::MainAxisSize::min;
  return column;
}

tk::ViewPtr MitmHexPage::build(tk::BuildContext& ctx) const {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  // The closures below capture this copy instead of the page; QByteArray shares its buffer, so the
  // body itself is not duplicated.
  auto bytes = content.bytes;
  const bool truncated = content.truncated;
  const QString note = l.httpBodyTruncated();
  auto body = tk::mk<tk::LayoutBuilder>([bytes, truncated, note](tk::BuildContext& c,
                                                                 const tk::BoxConstraints& box) -> tk::ViewPtr {
    const tessel::ListInsets insets = ctxx::listInsets(c);
    tk::TextStyle mono = monoFootnote(c);
    // Measures one character with the same style and text scale as the hex lines. The fixed-width
    // font lets that single width stand for each character, and a larger text setting leads to
    // fewer bytes per line.
    tk::TextPainter probe(tk::TextSpan(QStringLiteral("0"), mono));
    probe.setTextScaler(tk::MediaQuery::textScalerOf(c));
    probe.layout();
    const double charWidth = probe.width();
    const double lineHeight = probe.height();
    // Subtracts the left and right page insets that the SliverPadding below applies; the two must
    // stay in step or lines will be cut at the edge.
    const int perLine = mitmHexBytesPerLine(box.maxWidth - 2 * insets.page, charWidth, bytes.size());
    const qint64 lines = mitmHexLineCount(bytes.size(), perLine);
    tk::Views slivers;
    if (truncated) {
      tk::TextStyle style = tessel::AppTextStyles::of(c, tessel::AppTextStyle::footnote);
      style.color = ctxx::colorScheme(c).onSurfaceVariant;
      auto text = tk::mk<tk::Text>(note, style);
      slivers.push_back(tk::mk<tk::SliverToBoxAdapter>(
          tk::mk<tk::Padding>(tk::EdgeInsets::only(0, 0, 0, 12), text)));
    }
    tk::SliverChildBuilderDelegate lineRows;
    // childCount is an int while the line count is 64-bit, so it is clamped instead of being
    // allowed to wrap.
    lineRows.childCount = int(std::min<qint64>(lines, INT_MAX));
    lineRows.builder = [bytes, perLine, mono](tk::BuildContext&, int i) -> tk::ViewPtr {
      auto text = tk::mk<tk::Text>(mitmHexLine(bytes, qsizetype(i) * perLine, perLine), mono);
      // One unwrapped line per child, because the list gives each the same fixed height and a
      // second line would not fit in it.
      text->softWrap = false;
      text->maxLines = 1;
      return text;
    };
    // With a fixed extent the list can find the lines for a scroll offset by division, without
    // laying out those before them, which matters for large bodies.
    slivers.push_back(tk::mk<tk::SliverFixedExtentList>(std::move(lineRows), lineHeight + 4));
    auto padded = tk::mk<tk::SliverPadding>(
        tk::EdgeInsets::only(insets.page, ctxx::contentTopPadding(c), insets.page, ctxx::bottomInset(c) + 16),
        tk::mk<tk::SliverMainAxisGroup>(std::move(slivers)));
    // While the page arrives only what shows is built, then the list widens its reach.
    return tk::mk<tessel::ArrivalCacheExtentBuilder>([padded](tk::BuildContext&, std::optional<double> cache) -> tk::ViewPtr {
      auto scroll = tk::mk<tk::CustomScrollView>(tk::Views{padded});
      scroll->physics = tk::alwaysScrollablePhysics();
      // With no value given, the scroll view keeps its own default reach.
      if (cache) scroll->cacheExtent = *cache;
      return scroll;
    });
  });
  auto page = tk::mk<ui::Scaffold>(body);
  page->title = title;
  auto copy = std::make_shared<tessel::PopupMenuItem>();
  copy->label = l.copyAsBase64();
  tk::BuildContext* at = &ctx;
  // Copies all the bytes held, not just the visible lines; for a truncated body that is the kept
  // part. The container is looked up at the tap, after the mounted() check, and the copy runs as a
  // spawned task that has its own arguments.
  copy->onTap = [at, bytes] {
    if (!at->mounted()) return;
    sc::Container* container = tk::ProviderScope::containerOf(*at);
    if (!container) return;
    rt::spawn(mitm_menu::copyBase64(*container, bytes), QStringLiteral("copy body as Base64"));
  };
  page->menuItems = {copy};
  return page;
}

}  // namespace ks::features
