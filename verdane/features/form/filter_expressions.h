#pragma once
// Proxy-group filter fields: several regular expressions in one text, separated by backticks,
// the core's verdict on a list of them, and the one-line view of an expression.
#include "platform/toolkit/widgets/element.h"
#include "verdane/core/controller.h"
#include <QList>
#include <QMap>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::features {

// The non-empty pieces between backticks; none gives no pieces.
QList<QString> filterParts(const std::optional<QString>& field);
// The pieces joined by backticks; none for no pieces.
std::optional<QString> joinFilterParts(const QList<QString>& parts);

// Index of each invalid expression to the core's message; an empty map when all are empty.
// None when the core cannot be asked or fails: the verdict is unknown, and callers neither
// show nor block on it (the core checks again when the profile is applied).
QCoro::Task<std::optional<QMap<int64_t, QString>>> checkFilters(core::CoreController* controller,
                                                                QList<QString> expressions);

// One expression on one line in the code font at footnote size, in the theme's tertiary colour,
// cut with an ellipsis when it does not fit. Immutable.
class FilterRegexText : public tk::StatelessView {
 public:
  explicit FilterRegexText(QString text) : text(std::move(text)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString text;
};

}  // namespace ks::features
