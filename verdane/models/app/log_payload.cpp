#include "verdane/models/app/log_payload.h"
#include "verdane/models/app/record_query.h"
#include "platform/base/regex.h"
#include <QHash>
#include <QRegularExpression>

namespace ks {

namespace {

const QRegularExpression& tagPattern() {
  static const QRegularExpression re(QStringLiteral(R"(^\[([^\]]+)\] (.+)$)"),
                                     QRegularExpression::DotMatchesEverythingOption);
  return re;
}

// The core's patterns are script patterns: their white space is any white space, so a no-break or
// ideographic space ends an address as a blank does; without dot-all their dot stops at every line
// break (CR, U+2028 and U+2029 too), so a routed line is one line.
const QRegularExpression& routePattern() {
  static const QRegularExpression re(withEcmaScriptDots(withEcmaScriptSpaces(QStringLiteral(
      R"(^((?:\[[^\]]+\]|[^\s\[\]()]+):\d+|mihomo)(?:\((.*)\))? --> (\S+) (?:(?:match (.+?)|(doesn't match any rule)) )?using (.+)$)"))));
  return re;
}

const QRegularExpression& dialPattern() {
  static const QRegularExpression re(
      withEcmaScriptSpaces(QStringLiteral(
          R"(^dial (.+?) (?:\(match (.+?)\) )?((?:\[[^\]]+\]|[^\s\[\]()]+):\d+|mihomo)(?:\((.*)\))? --> (\S+) error: (.+)$)")),
      QRegularExpression::DotMatchesEverythingOption);
  return re;
}

// A whole-text match: "$" must be the text's end, not a line's (PCRE's "$" also matches before a
// final line break).
std::optional<QRegularExpressionMatch> matchWhole(const QRegularExpression& re, const QString& text) {
  QRegularExpressionMatch m = re.match(text);
  if (!m.hasMatch() || m.capturedEnd(0) != text.size()) return std::nullopt;
  return m;
}

std::optional<LogRoute> routeOf(const QString& payload) {
  if (auto m = matchWhole(routePattern(), payload)) {
    LogRoute r;
    r.source = m->captured(1);
    r.process = m->captured(2);
    r.destination = m->captured(3);
    r.rule = m->hasCaptured(4) ? m->captured(4) : m->captured(5);
    r.chain = m->captured(6);
    return r;
  }
  if (auto m = matchWhole(dialPattern(), payload)) {
    LogRoute r;
    r.chain = m->captured(1);
    r.rule = m->captured(2);
    r.source = m->captured(3);
    r.process = m->captured(4);
    r.destination = m->captured(5);
    r.error = m->captured(6);
    return r;
  }
  return std::nullopt;
}

}  // namespace

LogPayload LogPayload::parse(const QString& text) {
  const auto m = matchWhole(tagPattern(), text);
  if (!m) return LogPayload{QString(), text, std::nullopt};
  LogPayload out{m->captured(1), m->captured(2), std::nullopt};
  out.route = routeOf(out.payload);
  return out;
}

namespace LogExt {

LogPayload parsed(const LogPtr& log) {
  static ObjectCache<const Log, LogPayload> cache;
  return cache.value(log, [&log] { return LogPayload::parse(log->payload); });
}

}  // namespace LogExt

}  // namespace ks
