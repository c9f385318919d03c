#pragma once
// What the support pages (tickets, knowledge base, links) share: their glyphs, the one-of views a
// page shows instead of its content (loading, failure with retry, empty), failure texts, the
// panel's local time format and the guard against repeated actions.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/surfaces/icons/glyph.h"
#include "verdane/providers/state_global.h"

#include <QString>
#include <any>
#include <exception>
#include <optional>

namespace ks::pages {

namespace SupportGlyphs {
tessel::GlyphPtr plusCircle();
tessel::GlyphPtr cross();
tessel::GlyphPtr headset();
tessel::GlyphPtr checkCircle();
tessel::GlyphPtr networkOff();
tessel::GlyphPtr errorCircle();
tessel::GlyphPtr list();
tessel::GlyphPtr document();
tessel::GlyphPtr folder();
tessel::GlyphPtr clock();
tessel::GlyphPtr link();
tessel::GlyphPtr download();
}  // namespace SupportGlyphs

// A centred 36 px spinner in the primary colour, with `text` `textGap` below it when given.
class PageLoadingView : public tk::StatelessView {
 public:
  explicit PageLoadingView(std::optional<QString> text = {}, double textGap = 20) : text(std::move(text)), textGap(textGap) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  std::optional<QString> text;
  double textGap;
};

// A failed load: a 72 px circle with `glyph` in the error colour, the message, and a filled
// "Retry" button with the refresh glyph. The message is a live region. `plain` (the shop and
// ticket pages): no circle, the message itself in the error colour, 16 px above the button.
class PageErrorView : public tk::StatelessView {
 public:
  PageErrorView(QString message, tk::Fn<void()> onRetry, tessel::GlyphPtr glyph = SupportGlyphs::errorCircle())
      : message(std::move(message)), onRetry(std::move(onRetry)), glyph(std::move(glyph)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString message;
  tk::Fn<void()> onRetry;
  tessel::GlyphPtr glyph;
  bool plain = false;
};
// The plain error view (`PageErrorView::plain`).
tk::ViewPtr plainPageError(QString message, tk::Fn<void()> onRetry);
// An empty list told by its text alone, centred in the muted colour (the orders and tickets).
tk::ViewPtr plainPageEmpty(const QString& text);

// Nothing to show: a 72 px circle with `glyph`, the title and, when given, a hint below.
class PageEmptyView : public tk::StatelessView {
 public:
  PageEmptyView(tessel::GlyphPtr glyph, QString title, std::optional<QString> hint = {})
      : glyph(std::move(glyph)), title(std::move(title)), hint(std::move(hint)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tessel::GlyphPtr glyph;
  QString title;
  std::optional<QString> hint;
};

// `text` without any "Exception: ".
QString withoutExceptionPrefix(QString text);
// The user-facing text of a failure: an app failure's message, else the exception's text;
// "Exception: " removed.
QString failureText(const std::exception_ptr& error);
// A panel time (seconds or milliseconds since the epoch) as "yyyy-MM-dd HH:mm" in local time.
QString panelLocalMinute(int64_t unixTime);

// Opens a sub-page: a pushed page in the compact layout, a side sheet on wider windows. The future
// completes with what the page is closed with (empty when dismissed).
rt::Future<std::any> showSupportExtend(tk::BuildContext& ctx, tk::ViewPtr page);

// Shows a banner through the app's dialogs; nothing when none is installed above `ctx`.
void showPageBanner(tk::BuildContext& ctx, const QString& text, BannerLevel level);

// Accepts an action at most once per `intervalMs` on the rt clock; a refused try changes nothing.
class ActionDebounce {
 public:
  explicit ActionDebounce(rt::Millis intervalMs) : interval_(intervalMs) {}
  bool accept();
  // Milliseconds since the last accepted action; none before the first.
  std::optional<rt::Millis> sinceLast() const;

 private:
  rt::Millis interval_;
  std::optional<rt::Millis> last_;
};

}  // namespace ks::pages
