/*
 * Turns input problems into messages for a field, where an empty optional means there is nothing
 * to report.
 */
#include "verdane/widgets/batch_input.h"

#include "verdane/l10n/l10n.h"

#include <QStringList>

namespace ks::widgets {

std::optional<QString> issueLines(const AppLocalizations& l, const std::vector<InputIssue>& issues,
                                  const std::function<QString(const InputIssue&)>& issueText) {
  if (issues.empty()) return std::nullopt;
  QStringList lines;
  // With five issues, the loop stops after indexes 0, 1 and 2; the rest are not mentioned.
  for (size_t i = 0; i < issues.size() && i < 3; ++i) lines << l.lineIssueTip(issues[i].line, issueText(issues[i]));
  return lines.join('\n');
}

QString emptyUrlMessage(const AppLocalizations& l) { return l.emptyTip(QStringLiteral("URL")); }

std::optional<QString> validateEntry(const QString& text, const std::function<std::optional<QString>(const QString&)>& validator,
                                     const AppLocalizations& l) {
  // The validator also sees empty text, so its own message for that wins over the general one.
  if (validator)
    if (auto message = validator(text)) return message;
  if (text.isEmpty()) return l.emptyTip(l.value());
  return std::nullopt;
}

}  // namespace ks::widgets
