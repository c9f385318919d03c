#pragma once
// The structure of one core log line: its bracketed tag and, for the two routing shapes (a routed
// connection and a failed dial), the source, process, destination, rule, chain and error. A pure
// reading of the text; it never fails.
#include "platform/base/record.h"
#include <optional>

namespace ks {

// One routing line's parts; empty text where the shape has no value.
struct LogRoute {
  QString source;       // address with port, or the literal mihomo
  QString process;      // the name in parentheses after the source
  QString destination;  // host or address with port
  QString rule;         // the matched rule, or "doesn't match any rule"
  QString chain;        // the outbound chain used (for a failed dial: the one dialled)
  QString error;        // a failed dial's error; empty for routed connections
  KS_RECORD(LogRoute, KS_F(source), KS_F(process), KS_F(destination), KS_F(rule), KS_F(chain), KS_F(error))
};

struct LogPayload {
  QString tag;      // empty when the line has no leading tag
  QString payload;  // the rest after the tag, or the whole line
  std::optional<LogRoute> route;
  KS_RECORD(LogPayload, KS_F(tag), KS_F(payload), KS_F(route))

  static LogPayload parse(const QString& text);
};

}  // namespace ks
