/*
 * Turns a log line into a record row, a detail sheet and the text that a copy yields. The level is
 * mapped to a tone, which colours both the label and the error text in the body. LogItem puts
 * header and body together and gives the body the parse of the shared line; its selectable flag
 * decides between selecting text in place and a tap that opens the sheet. The sheet works on its
 * own copy of the log, and its copy button goes through logCopyText.
 */
#include "verdane/views/connection/log_item.h"

#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/overlays/selectable.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/colors/record_colors.h"
#include "verdane/models/app/record_query.h"
#include "verdane/ui/nested_sheets.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/list_item.h"
#include "verdane/widgets/preview_choice.h"
#include "verdane/widgets/record_rows.h"

namespace ks::views {

RecordTone logTone(LogLevel level) {
  switch (level) {
    case LogLevel::warning: return RecordTone::warning;
    case LogLevel::error: return RecordTone::error;
    // Also takes a level added to the enum later, which stays neutral until it gets a case above.
    default: return RecordTone::neutral;
  }
}

QString logCopyText(const Log& log) {
  return log.dateTime + QStringLiteral(" [") + enumName(log.logLevel) + QStringLiteral("] ") + log.payload;
}


tk::ViewPtr LogBody::build(tk::BuildContext& ctx) const {
  const auto styles = widgets::RecordTextStyles::of(ctx);
  const auto& scheme = tessel::BuildContextExtension::colorScheme(ctx);
  // Without a parsed route the payload stands as it is. The tag is added only when it has text,
  // since an empty one would still take up a line and the column's spacing.
  if (!payload.route) {
    tk::Views lines{tk::mk<tk::Text>(payload.payload, styles.body)};
    if (!payload.tag.isEmpty()) lines.push_back(tk::mk<tk::Text>(payload.tag, styles.meta));
    auto column = tk::mk<tk::Column>(lines);
    column->crossAxisAlignment = tk::CrossAxisAlignment::start;
    column->spacing = 2;
    return column;
  }
  const LogRoute& r = *payload.route;
  // A routed line is one rich text whose lines are divided by newline characters, so the order of
  // the appends is the order on screen. With no error it has three lines: the destination, then
  // the rule, arrow and chain, then the source line.
  tk::TextSpan span;
  span.children.emplace_back(r.destination, styles.title);
  if (!r.error.isEmpty()) {
    tk::TextStyle error = styles.meta;
    // Without an accent the error keeps the meta style's own colour.
    if (accent) error.color = *accent;
    span.children.emplace_back(QStringLiteral("\n") + r.error, error);
  }
  span.children.emplace_back(QStringLiteral("\n"), styles.meta);
  // Rule and arrow come and go together: without a rule the chain starts the line by itself.
  if (!r.rule.isEmpty()) {
    span.children.emplace_back(r.rule, styles.meta);
    tk::TextStyle arrow = styles.meta;
    arrow.families = QStringList{QStringLiteral("JetBrainsMono")};
    span.children.emplace_back(QStringLiteral(" → "), arrow);
  }
  tk::TextStyle chain = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::footnote, true);
  chain.color = scheme.primary;
  span.children.emplace_back(r.chain, chain);
  QStringList source;
  // Empty parts are left out before joining, so a tag and a process without a source read as two
  // parts with one separator between them.
  for (const QString& part : {payload.tag, r.source, r.process})
    if (!part.isEmpty()) source << part;
  span.children.emplace_back(QStringLiteral("\n") + source.join(QStringLiteral("  ·  ")), styles.meta);
  return tk::Text::rich(std::move(span));
}

tk::ViewPtr LogItem::build(tk::BuildContext& ctx) const {
  const auto& scheme = tessel::BuildContextExtension::colorScheme(ctx);
  const RecordTone tone = logTone(log.logLevel);
  const QString level = enumName(log.logLevel);
  // The same level string is the label's text and the filter's value. The scope is looked up
  // through the context at the tap, not during the build.
  auto label = tk::mk<widgets::RecordLabel>(level, tone, tk::Fn<void()>([&ctx, level] {
    tessel::RecordFilterScope<RecordFilter>::add(ctx, RecordFilter{RecordFacetKind::level, level});
  }));
  auto header = tk::mk<widgets::RecordHeader>(tk::Views{tk::mk<widgets::RecordTimestamp>(log.dateTime), label});
  tk::ViewPtr body = tk::mk<LogBody>(LogExt::parsed(line), RecordToneExt::accentColor(tone, scheme), selectable);
  // On its own the row's text is selectable, with the text-selection menu on a secondary click.
  // A selection belongs to its line: keyed by it.
  if (selectable) {
    // The address of the characters stands for the line. A line with no payload uses its time text
    // instead, because empty strings can share one static buffer and such lines would then have
    // equal keys.
    const void* line = log.payload.isEmpty() ? static_cast<const void*>(log.dateTime.constData())
                                             : static_cast<const void*>(log.payload.constData());
    body = tk::keyed(tk::valueKey(quintptr(line)), tk::mk<tessel::SelectionArea>(body));
  }
  tk::Fn<void()> tap;
  if (!selectable) {
    // A local copy, because naming the member in the lambda would capture this and tie the tap to
    // the row view.
    const Log line = log;
    tap = [&ctx, line] { showLogDetail(ctx, line); };
  }
  return tk::mk<widgets::RecordListItem>(header, body, tap);
}

void copyLog(tk::BuildContext& ctx, const Log& log) { widgets::copyTextOf(ctx)(logCopyText(log)); }

// The builder holds its own copy of the log, as it can run after the caller's reference is gone.
// The result is dropped: nothing here waits for the sheet to close.
void showLogDetail(tk::BuildContext& ctx, const Log& log) {
  (void)ui::showNestedSheet(ctx, [log](tk::BuildContext& sheet) -> tk::ViewPtr {
    const AppLocalizations& l = *tk::Localizations::of<AppLocalizations>(sheet);
    namespace Ctx = tessel::BuildContextExtension;
    // The kit's selectable text takes no style from the row around it: it gets the row's own.
    auto content = tk::mk<tk::Builder>([payload = log.payload](tk::BuildContext& row) -> tk::ViewPtr {
      auto text = tk::mk<tessel::SelectableText>(payload);
      // Resolved from the builder's context, which lies inside the list item, and not from the
      // sheet's.
      text->style = Ctx::listTitleStyle(row);
      return text;
    });
    auto centred = tk::mk<widgets::ListItem>(tk::mk<tk::Padding>(tk::EdgeInsets::symmetric(0, 14), content));
    // The sections' top padding leaves the first title its room above: it is not at the top.
    tk::Views sections{
        widgets::generateSection({widgets::DetailRow::text(l.time(), log.dateTime),
                                  widgets::DetailRow::text(l.logLevel(), enumName(log.logLevel))},
                                 l.basicInfo()),
        widgets::generateSection({centred}, l.content())};
    auto column = tk::mk<tk::Column>(sections);
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    auto list = tk::ListView::children(
        {tk::mk<tk::Padding>(widgets::pageInsets(sheet, Ctx::sectionsTopPadding(sheet), Ctx::bottomInset(sheet) + 20), column)});
    auto page = tk::mk<ui::Scaffold>(tk::mk<tessel::ListTextScope>(list));
    page->title = l.details(l.log());
    tessel::IconButtonData copy;
    copy.glyph = tessel::copyGlyph();
    copy.tooltip = l.copy();
    // Copies time and level along with the payload, not just the text shown under the content
    // title.
    copy.onPressed = [&sheet, log] { copyLog(sheet, log); };
    page->actions = {copy};
    return page;
  });
}

}  // namespace ks::views
