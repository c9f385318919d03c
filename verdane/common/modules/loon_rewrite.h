#pragma once
// Loon rewrite library: JSON body edits as jq programs, and the translator of Loon
// conditional rewrite lines ("request if ... then ...") into the core's MITM lines.
#include "platform/base/ordered.h"
#include "platform/base/value.h"
#include <QStringList>
#include <optional>
#include <variant>

namespace ks {

// Arguments of one JSON edit line, or none when quotes or brackets do not balance.
std::optional<QStringList> jsonEditArgs(const QString& text);
// One jq program for "add", "replace" or "del", or none when the arguments do not fit.
std::optional<QString> jsonEditJq(const QString& operation, const QStringList& arguments, bool stash = false);

// Internal steps, exposed for the translator and the tests. `jsonEditPath` and
// `jsonEditFilter` throw FormatError.
QString jsonEditPath(const QString& path);
QString jsonEditLiteral(const QString& value);
QString jsonEditFilter(const QString& operation, const QString& path, const std::optional<QString>& value,
                       bool stash = false);

enum class LoonRewriteFailure { unreadable, unsupported };

struct LoonMockEntry {
  std::optional<QString> head;
  OrderedMap<QString, QString> params;
  QString pattern;
};

struct LoonScriptEntry {
  OrderedMap<QString, QString> fields;
  QString path;
  QString tag;
};

struct LoonRewrite {
  QStringList urlRewrites;
  QStringList headerRewrites;
  QStringList bodyRewrites;
  QList<LoonMockEntry> mapLocals;
  QList<LoonMockEntry> requestBodyMocks;
  QList<LoonScriptEntry> scripts;
};

std::variant<LoonRewrite, LoonRewriteFailure> translateLoonRewrite(const QString& line);

// Media type of a mock content-type key ("json" -> "application/json"), or none.
std::optional<QString> loonMockContentType(const QString& key);

}  // namespace ks
