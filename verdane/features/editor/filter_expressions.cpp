/*
 * Splits and rejoins backtick-separated filter fields and has the core validate expressions.
 */
#include "verdane/features/editor/filter_expressions.h"

#include <algorithm>

namespace ks::features {

QList<QString> filterParts(const std::optional<QString>& field) {
  if (!field) return {};
  // Two separators in a row, or one at the end, add no part.
  return field->split(u'`', Qt::SkipEmptyParts);
}

std::optional<QString> joinFilterParts(const QList<QString>& parts) {
  if (parts.isEmpty()) return std::nullopt;
  return QStringList(parts).join(u'`');
}

QCoro::Task<std::optional<QMap<int64_t, QString>>> checkFilters(core::CoreController* controller,
                                                                QList<QString> expressions) {
  // Also true for an empty list, which therefore needs no controller.
  if (std::all_of(expressions.begin(), expressions.end(), [](const QString& e) { return e.isEmpty(); }))
    co_return QMap<int64_t, QString>{};
  if (!controller) co_return std::nullopt;
  try {
    auto verdict = controller->validateFilters(std::move(expressions));
    co_return co_await verdict;
  } catch (...) {
    // Failure to start or await the check gives none, distinct from an empty map.
    co_return std::nullopt;
  }
}

}  // namespace ks::features
