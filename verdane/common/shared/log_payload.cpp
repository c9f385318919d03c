#include "verdane/common/shared/log_payload.h"
#include <QRegularExpression>

namespace ks {

namespace {

using RE = QRegularExpression;

const RE& tagPattern() {
  static const RE re(QStringLiteral(R"(^\[([^\]]+)\] (.+)$)"), RE::DotMatchesEverythingOption);
  return re;
}
// A routed connection; a line break anywhere keeps it from matching.
const RE& routePattern() {
  static const RE re(QStringLiteral(R"(^((?:\[[^\]]+\]|[^\s\[\]()]+):\d+|mihomo)(?:\((.*)\))? --> (\S+) )"
                                    R"((?:(?:match (.+?)|(doesn't match any rule)) )?using (.+)$)"));
  return re;
}
// A failed dial; its error text may run over several lines.
const RE& dialPattern() {
  static const RE re(QStringLiteral(R"(^dial (.+?) (?:\(match (.+?)\) )?((?:\[[^\]]+\]|[^\s\[\]()]+):\d+|mihomo))"
                                    R"((?:\((.*)\))? --> (\S+) error: (.+)$)"),
                     RE::DotMatchesEverythingOption);
  return re;
}

// A whole-text match: "$" must be the text's end, not a line's (PCRE's "$" also matches before a
// final line break).
std::optional<QRegularExpressionMatch> matchWhole(const RE& re, const QString& text) {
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
  LogPayload p;
  const auto m = matchWhole(tagPattern(), text);
  if (!m) {
    p.payload = text;
    return p;
  }
  p.tag = m->captured(1);
  p.payload = m->captured(2);
  p.route = routeOf(p.payload);
  return p;
}

}  // namespace ks
