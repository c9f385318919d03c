#pragma once
// Taking text from the user: how a batch field reports the problems of its parsed input line by
// line, and how a single entry is checked.
#include "verdane/common/input_entries/parsed_input.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace ks {
class AppLocalizations;
}

namespace ks::widgets {

using ks::InputIssue;
using ks::ParsedInput;

// A multi-line field of entries: its label and hint, its parser and the message of each problem.
template <class T>
struct BatchInput {
  QString label;
  QString hint;
  std::function<ParsedInput<T>(const QString&)> parse;
  std::function<QString(const InputIssue&)> issueText;

  // The first three problems as "Line n: message" lines; none without problems.
  std::optional<QString> issuesOf(const AppLocalizations& l, const std::optional<ParsedInput<T>>& parsed) const;
  // The problems, else the empty-URL message when an empty input counts and nothing was accepted.
  std::optional<QString> errorOf(const AppLocalizations& l, const std::optional<ParsedInput<T>>& parsed,
                                 bool emptyIsError) const;
};

// The problem lines of `issues`, at most three.
std::optional<QString> issueLines(const AppLocalizations& l, const std::vector<InputIssue>& issues,
                                  const std::function<QString(const InputIssue&)>& issueText);
// "URL cannot be empty".
QString emptyUrlMessage(const AppLocalizations& l);

// A single entry: the field's own validator first, then the empty-value message.
std::optional<QString> validateEntry(const QString& text, const std::function<std::optional<QString>(const QString&)>& validator,
                                     const AppLocalizations& l);

template <class T>
std::optional<QString> BatchInput<T>::issuesOf(const AppLocalizations& l, const std::optional<ParsedInput<T>>& parsed) const {
  if (!parsed) return std::nullopt;
  return issueLines(l, parsed->issues, issueText);
}

template <class T>
std::optional<QString> BatchInput<T>::errorOf(const AppLocalizations& l, const std::optional<ParsedInput<T>>& parsed,
                                              bool emptyIsError) const {
  if (auto issues = issuesOf(l, parsed)) return issues;
  if (emptyIsError && (!parsed || parsed->values.empty())) return emptyUrlMessage(l);
  return std::nullopt;
}

}  // namespace ks::widgets
