#pragma once
// Ranking of completion candidates against the typed prefix: prefix matches before segment
// matches before subsequence matches, shorter labels first within a class. Pure functions.
#include "scrivane/controller/records.h"
#include <QList>
#include <QString>
#include <optional>

namespace ks::features {

inline constexpr int kMaxSuggestions = 60;

// The score of `label` for `prefix`, or none when it does not match. An empty prefix scores 0.
std::optional<int> completionScore(const QString& label, const QString& prefix);

// The candidates that match, best first (equal scores keep their order), at most 60; a repeated
// label is dropped, and so is a label equal to the prefix that carries no snippet.
QList<scrivane::ScrivaneSuggestion> rankSuggestions(const QString& prefix,
                                                    const QList<scrivane::ScrivaneSuggestion>& candidates);

// None for an empty prefix; otherwise the prefix with the ranked candidates.
std::optional<scrivane::ScrivaneCompletion> completeFrom(const QString& prefix,
                                                         const QList<scrivane::ScrivaneSuggestion>& candidates);

// `text` as a snippet body that inserts it literally: "$", "}" and "\\" escaped.
QString snippetLiteral(const QString& text);

// Bare labels, in order.
QList<scrivane::ScrivaneSuggestion> bareSuggestions(const QStringList& labels);

}  // namespace ks::features
