#pragma once
// Panel rich text on screen: notice bodies, knowledge-base articles and ticket texts, drawn by our
// HTML view on litehtml through the toolkit's canvas and text.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/common/html_content/panel_text.h"
#include "verdane/common/html_content/sanitize.h"

#include <QString>
#include <qcoro/qcorotask.h>
#include <memory>
#include <vector>

namespace ks::widgets {

// Which rules and looks a body follows: `article` (knowledge base, tickets, plan texts: the
// article styles, images with a retry button), `notice` (the notice page: the notice styles,
// images with a download progress) or `noticeDialog` (the dashboard's notice pop-up: the notice
// rules with its own heading sizes and image failure box).
// `planCard`: the compact footnote-sized look of a plan card's content.
enum class RichTextLook { article, notice, noticeDialog, planCard };
inline bool isNoticeLook(RichTextLook look) { return look == RichTextLook::notice || look == RichTextLook::noticeDialog; }

// Panel text (Markdown, HTML or plain) resolved, cleaned by the one allow-list and laid out at the
// width offered (the screen's width when that is unbounded). No script runs, no stylesheet but
// ours loads, images come only over http, https or data:. A tapped link's address goes to
// `onLinkTap` (`openPanelLink` is the usual handler); content that fails to convert or draw shows
// as plain text. Holds no state of its own; the callback is shared, not owned.
class RichHtmlView : public tk::StatelessView {
 public:
  RichHtmlView(QString html, tk::Fn<void(const QString&)> onLinkTap, RichTextLook look = RichTextLook::article)
      : html(std::move(html)), onLinkTap(std::move(onLinkTap)), look(look) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString html;                              // the raw panel text
  tk::Fn<void(const QString&)> onLinkTap;    // the address of a tapped link, as written
  RichTextLook look;
};

// Panel text resolved by the look's rules and cleaned, in pieces split at top-level blocks of
// about `pieceBytes` each (one piece when that is unbounded); the raw text escaped into one
// paragraph when a step fails. Touches no UI state: safe on a worker.
std::vector<html::SanitizedHtml> prepareRichHtml(const QString& text, RichTextLook look, const html::AlertTitles& titles,
                                                 qsizetype pieceBytes);
using RichHtmlPieces = std::shared_ptr<const std::vector<html::SanitizedHtml>>;
// The pieces a long article shows as rows of a lazy list, so that only the rows on screen are
// laid out; long texts are prepared on a worker, short ones at once.
QCoro::Task<RichHtmlPieces> prepareRichHtmlPieces(QString text, RichTextLook look, html::AlertTitles titles);
// The alert titles of panel text in the app's language.
html::AlertTitles richTextAlertTitles(tk::BuildContext& ctx);

// One prepared piece laid out at the width offered (the screen's width when that is unbounded),
// with its images and link nodes. Shares the piece; holds no state.
class RichHtmlPiece : public tk::StatelessView {
 public:
  RichHtmlPiece(std::shared_ptr<const html::SanitizedHtml> piece, tk::Fn<void(const QString&)> onLinkTap,
                RichTextLook look = RichTextLook::article)
      : piece(std::move(piece)), onLinkTap(std::move(onLinkTap)), look(look) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  std::shared_ptr<const html::SanitizedHtml> piece;
  tk::Fn<void(const QString&)> onLinkTap;
  RichTextLook look;
};

// Opens a link of panel content through the app's dialogs service: http and https at once, other
// schemes once confirmed, a link without a scheme not at all; one that cannot be opened says so.
void openPanelLink(tk::BuildContext& ctx, const QString& url);

}  // namespace ks::widgets
