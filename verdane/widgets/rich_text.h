#pragma once
// Panel rich text on screen: notice bodies, knowledge-base articles and ticket texts, drawn by our
// HTML view on litehtml through the toolkit's canvas and text.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/widgets/element.h"

#include <QString>

namespace ks::widgets {

// Which rules and looks a body follows: `article` (knowledge base, tickets, plan texts: the
// article styles, images with a retry button) or `notice` (notice page and pop-up: the notice
// styles, images with a download progress).
enum class RichTextLook { article, notice };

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

// Opens a link of panel content through the app's dialogs service (which asks first); only http
// and https addresses open, anything else does nothing.
void openPanelLink(tk::BuildContext& ctx, const QString& url);

}  // namespace ks::widgets
