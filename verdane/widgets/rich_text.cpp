#include "verdane/widgets/rich_text.h"

#include "platform/runtime/runtime.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/media_query.h"
#include "tessel_ui/text_style.h"
#include "tessel_ui/theme.h"
#include "verdane/common/html_content/panel_text.h"
#include "verdane/common/html_content/sanitize.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/html_render.h"
#include "verdane/widgets/rich_text_images.h"
#include "verdane/widgets/rich_text_styles.h"

#include <cmath>

namespace ks::widgets {

namespace {

// The body ready to draw: resolved by the look's rules and cleaned by the allow-list; the raw
// text escaped into a paragraph when either step fails.
html::SanitizedHtml prepare(const QString& text, RichTextLook look, const html::AlertTitles& titles) {
  try {
    const QString resolved = look == RichTextLook::notice ? html::resolveNoticeHtml(text, titles)
                                                          : html::resolveRichHtmlData(text, titles);
    return html::sanitizeHtml(resolved, html::ImageMarkup::indexed);
  } catch (...) {
    return {QStringLiteral("<p>") + html::escapePlainText(text) + QStringLiteral("</p>"), {}};
  }
}

}  // namespace

tk::ViewPtr RichHtmlView::build(tk::BuildContext& ctx) const {
  const tessel::ThemeDataPtr theme = tessel::Theme::of(ctx);
  const tessel::ColorScheme& scheme = *theme->colorScheme();
  const AppLocalizations& texts = AppContextExtension::appLocalizations(ctx);
  const html::AlertTitles titles{texts.markdownAlertNote(), texts.tip(), texts.markdownAlertImportant(),
                                 texts.markdownAlertWarning(), texts.markdownAlertCaution()};
  auto prepared = std::make_shared<const html::SanitizedHtml>(prepare(html, look, titles));
  const QString css = richTextStyleSheet(scheme, look);
  const tk::TextStyle base = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::body);
  const QStringList families = base.families.value_or(QStringList());
  const double screenWidth = tk::MediaQuery::sizeOf(ctx).width;
  const RichTextLook bodyLook = look;
  const tk::Fn<void(const QString&)> onLink = onLinkTap;
  const tk::Color plain = scheme.onSurface;
  return tk::mk<tk::LayoutBuilder>([prepared, css, families, screenWidth, bodyLook, onLink, plain](
                                       tk::BuildContext&, const tk::BoxConstraints& c) -> tk::ViewPtr {
    const double width = std::isfinite(c.maxWidth) && c.maxWidth > 0 ? c.maxWidth : std::max(1.0, screenWidth);
    tk::Views images;
    for (const html::HtmlImage& img : prepared->images) {
      if (bodyLook == RichTextLook::notice) images.push_back(tk::mk<NoticeContentImage>(img.src, width, img.alt));
      else images.push_back(tk::mk<RichHtmlNetworkImage>(img.src, width, img.alt));
    }
    tk::Views links;
    for (const html::HtmlLink& link : prepared->links) {
      tk::SemanticsConfiguration c;
      c.isLink = true;
      c.label = link.text.isEmpty() ? link.href : link.text;
      c.hint = link.href;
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
    body->fontSize = 14;
    body->fallbackWidth = width;
    body->plainColor = plain;
    body->onLinkTap = onLink;
    return body;
  });
}

void openPanelLink(tk::BuildContext& ctx, const QString& url) {
  if (!openableUrl(url)) return;
  sc::Container* container = tk::ProviderScope::containerOf(ctx);
  Dialogs* dialogs = container ? dialogsOf(*container) : nullptr;
  if (!dialogs) return;
  rt::spawn(dialogs->openUrl(url), QStringLiteral("open a panel link"));
}

}  // namespace ks::widgets
