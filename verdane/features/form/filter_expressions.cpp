/*
 * Turns a filter field into pieces and back, asks the core to judge a list of expressions, and
 * draws one expression as a single line.
 */
#include "verdane/features/form/filter_expressions.h"

#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/theme/code_font.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"

#include <algorithm>

namespace ks::features {

// Doubled or trailing backticks leave no empty piece, so splitting and joining again drops them.
QList<QString> filterParts(const std::optional<QString>& field) {
  if (!field) return {};
  return field->split(u'`', Qt::SkipEmptyParts);
}

std::optional<QString> joinFilterParts(const QList<QString>& parts) {
  if (parts.isEmpty()) return std::nullopt;
  return QStringList(parts).join(u'`');
}

QCoro::Task<std::optional<QMap<int64_t, QString>>> checkFilters(core::CoreController* controller,
                                                                QList<QString> expressions) {
  // Also true for an empty list, so the answer is an empty map even without a controller.
  if (std::all_of(expressions.begin(), expressions.end(), [](const QString& e) { return e.isEmpty(); }))
    co_return QMap<int64_t, QString>{};
  if (!controller) co_return std::nullopt;
  try {
    auto verdict = controller->validateFilters(std::move(expressions));
    // Awaiting inside the try also turns a failure that arrives later into none.
    co_return co_await verdict;
  } catch (...) {
    co_return std::nullopt;
  }
}

tk::ViewPtr FilterRegexText::build(tk::BuildContext& ctx) const {
  tk::TextStyle style = tessel::FontFamilyTextStyle::toJetBrainsMono(tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::footnote));
  style.color = tessel::Theme::of(ctx)->colorScheme()->tertiary;
  auto t = tk::mk<tk::Text>(text, style);
  t->maxLines = 1;
  t->softWrap = false;
  t->overflow = tk::TextOverflow::ellipsis;
  return t;
}

}  // namespace ks::features
