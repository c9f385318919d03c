#pragma once
// Parsers of multi-line input (quick edit, batch import, list-entry dialogs): lists, key/value
// maps and URLs. They forgive pasted markup (YAML dashes, trailing commas, quotes), drop
// repeats, and report each rejected value with its line; they never fail.
#include "verdane/common/input_entries/parsed_input.h"
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

namespace ks {

// One value per comma-separated piece; a rule line (type, payload, target) stays one value.
ParsedInput<QString> parseListInput(const QString& text, std::optional<int> maxLength = std::nullopt,
                                             const std::function<bool(const QString&)>& isValid = {});

// One "key value", "key: value" or "key=value" entry per line; the first line of a key wins.
ParsedInput<std::pair<QString, QString>> parseMapInput(const QString& text, bool ignoreKeyCase,
                                                                int maxKeyLength, int maxValueLength);

// URLs separated by white space, or one share link per line; those in `existing` are counted
// as skipped.
ParsedInput<QString> parseUrlInput(const QString& text, const QSet<QString>& existing,
                                            const std::function<bool(const QString&)>& isValid);

}  // namespace ks
