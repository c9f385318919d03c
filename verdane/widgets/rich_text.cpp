/*
 * Turns panel text into cleaned HTML and puts it on screen as views. prepareRichHtml resolves and
 * cleans the text; RichHtmlView asks it for a single piece and hands that to RichHtmlPiece, while
 * prepareRichHtmlPieces makes the list for long articles, on a worker when the text is long.
 * Pieces are shared as pointers to const, so views and layout callbacks hold them without copying
 * the HTML. Taps come back through onLinkTap, which openPanelLink can serve.
 */
#include "verdane/widgets/rich_text.h"

#include "platform/runtime/runtime.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/media_query.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/common/html_content/panel_text.h"
#include "verdane/common/html_content/sanitize.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/html_render.h"
#include "verdane/widgets/rich_text_images.h"
#include "verdane/widgets/rich_text_styles.h"

#include <cmath>
#include <limits>

namespace ks::widgets {

namespace {

// Articles longer than this are prepared on a worker.
constexpr qsizetype kWorkerChars = 24 * 1024;
// About this much cleaned HTML per list row: a row lays out in a few milliseconds.
constexpr qsizetype kPieceBytes = 6 * 1024;

}  // namespace

// Resolving and cleaning share one try block, so a throw from either ends in the same plain-text
// fallback instead of reaching the view that is being built.
std::vector<html::SanitizedHtml> prepareRichHtml(const QString& text, RichTextLook look, const html::AlertTitles& titles,
                                                 qsizetype pieceBytes) {
  try {
    const QString resolved = isNoticeLook(look) ? html::resolveNoticeHtml(text, titles)
                                                          : html::resolveRichHtmlData(text, titles);
    return html::sanitizeHtmlPieces(resolved, html::ImageMarkup::indexed, pieceBytes);
  } catch (...) {
    // Escaping makes tags in the raw text show as characters. The two empty lists give this piece
    // no image views and no link nodes.
    return {{QStringLiteral("<p>") + html::escapePlainText(text) + QStringLiteral("</p>"), {}, {}}};
  }
}

// The parameters are taken by value because a coroutine can outlive the arguments of its caller.
QCoro::Task<RichHtmlPieces> prepareRichHtmlPieces(QString text, RichTextLook look, html::AlertTitles titles) {
  struct Input {
    QString text;
    RichTextLook look;
    html::AlertTitles titles;
  };
  // Captures nothing and owns its input, so the same function runs here or on a worker without
  // reaching into this coroutine's frame.
  auto pieces = [](Input in) { return prepareRichHtml(in.text, in.look, in.titles, kPieceBytes); };
  Input in{std::move(text), look, std::move(titles)};
  // The size counts UTF-16 units: a text of 24575 is prepared here without suspending, one of
  // 24576 goes to the worker.
  if (in.text.size() < kWorkerChars) co_return std::make_shared<const std::vector<html::SanitizedHtml>>(pieces(std::move(in)));
  auto work = rt::inWorker(pieces, std::move(in));
  std::vector<html::SanitizedHtml> made = co_await std::move(work);
  co_return std::make_shared<const std::vector<html::SanitizedHtml>>(std::move(made));
}

html::AlertTitles richTextAlertTitles(tk::BuildContext& ctx) {
  const AppLocalizations& texts = AppContextExtension::appLocalizations(ctx);
  // The titles are matched by position, so this order has to follow the fields of AlertTitles.
  return {texts.markdownAlertNote(), texts.tip(), texts.markdownAlertImportant(), texts.markdownAlertWarning(),
          texts.markdownAlertCaution()};
}

tk::ViewPtr RichHtmlView::build(tk::BuildContext& ctx) const {
  std::vector<html::SanitizedHtml> one = prepareRichHtml(html, look, richTextAlertTitles(ctx), std::numeric_limits<qsizetype>::max());
  auto piece = std::make_shared<const html::SanitizedHtml>(std::move(one.front()));
  return tk::mk<RichHtmlPiece>(std::move(piece), onLinkTap, look);
}

// Theme, text style and screen size are read here, and the layout callback captures them by value.
// A new width therefore reuses the finished style sheet, and the callback needs neither this view
// nor its context.
tk::ViewPtr RichHtmlPiece::build(tk::BuildContext& ctx) const {
  const tessel::ThemeDataPtr theme = tessel::Theme::of(ctx);
  const tessel::ColorScheme& scheme = *theme->colorScheme();
  std::shared_ptr<const html::SanitizedHtml> prepared = piece;
  const QString css = richTextStyleSheet(scheme, look);
  const tk::TextStyle base = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::body);
  const QStringList families = base.families.value_or(QStringList());
  const double screenWidth = tk::MediaQuery::sizeOf(ctx).width;
  const RichTextLook bodyLook = look;
  const tk::Fn<void(const QString&)> onLink = onLinkTap;
  const tk::Color plain = scheme.onSurface;
  return tk::mk<tk::LayoutBuilder>([prepared, css, families, screenWidth, bodyLook, onLink, plain](
                                       tk::BuildContext&, const tk::BoxConstraints& c) -> tk::ViewPtr {
    // An unbounded or zero width cannot be laid out in: with an infinite maxWidth on a 390 wide
    // screen the body gets 390.
    const double width = std::isfinite(c.maxWidth) && c.maxWidth > 0 ? c.maxWidth : std::max(1.0, screenWidth);
    tk::Views images;
    // At a width of 360 an image in a 3-column table gets 120 - 18 = 102; with 10 columns 36 - 18
    // falls below the floor and gives 24. The views keep the order of the image list, so skipping
    // an entry would shift those after it.
    for (const html::HtmlImage& img : prepared->images) {
      // A picture in a table gets its cell's share of the width, not the whole (less the cell's padding).
      const double w = img.tableColumns > 0 ? std::max(24.0, std::floor(width / img.tableColumns) - 18) : width;
      if (isNoticeLook(bodyLook))
        images.push_back(tk::mk<NoticeContentImage>(img.src, w, img.alt, bodyLook == RichTextLook::noticeDialog));
      else images.push_back(tk::mk<RichHtmlNetworkImage>(img.src, w, img.alt));
    }
    tk::Views links;
    for (const html::HtmlLink& link : prepared->links) {
      tk::SemanticsConfiguration c;
      c.isLink = true;
      c.label = link.text.isEmpty() ? link.href : link.text;
      c.hint = link.href;
      // The tap handler outlives this loop, so it captures its own copy of the address.
      const QString href = link.href;
      c.actions[tk::SemanticsAction::tap] = [onLink, href] {
        if (onLink) onLink(href);
      };
      links.push_back(tk::mk<tk::Semantics>(c, tk::SizedBox::expand()));
    }
    auto body = tk::mk<HtmlBody>(std::move(images), std::move(links));
    body->html = prepared->html;
    body->styleSheet = css;
    body->fontFamilies = families;
    // Equals the body size in the article and notice sheets; the plan card's sheet sets its own.
    body->fontSize = 14;
    body->fallbackWidth = width;
    body->plainColor = plain;
    body->onLinkTap = onLink;
    return body;
  });
}

namespace {

// The service is held by bare pointer across the wait and must outlive the task. An outcome other
// than failed shows no banner here.
QCoro::Task<> openPanelLinkOf(Dialogs* dialogs, QString url) {
  auto open = dialogs->openContentLink(std::move(url));
  if (co_await std::move(open) == LinkOutcome::failed)
    dialogs->showBanner(currentAppLocalizations().unableToOpenLink(), BannerLevel::error);
}

}  // namespace

// The service is looked up before the task starts and the context is not passed on, so the view
// may leave the tree while the link is being opened. Without a container or a service the tap does
// nothing.
void openPanelLink(tk::BuildContext& ctx, const QString& url) {
  sc::Container* container = tk::ProviderScope::containerOf(ctx);
  Dialogs* dialogs = container ? dialogsOf(*container) : nullptr;
  if (!dialogs) return;
  rt::spawn(openPanelLinkOf(dialogs, url), QStringLiteral("open a panel link"));
}

}  // namespace ks::widgets
