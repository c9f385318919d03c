#pragma once
// The structured form of a core log line: its bracketed tag and, for the two routing shapes
// (a routed connection and a failed dial), the route parts the logs page shows.
#include "platform/base/record.h"
#include "verdane/models/app/core_records.h"
#include <QString>
#include <optional>

namespace ks {

struct LogRoute {
  QString source;       // address with port, or "mihomo"
  QString process;
  QString destination;
  QString rule;         // the matched rule, "doesn't match any rule", or empty
  QString chain;
  QString error;        // failed dials only
  KS_RECORD(LogRoute, KS_F(source), KS_F(process), KS_F(destination), KS_F(rule), KS_F(chain), KS_F(error))
};

struct LogPayload {
  QString tag;      // empty when the line has no tag
  QString payload;  // the text after the tag, or the whole line
  std::optional<LogRoute> route;
  KS_RECORD(LogPayload, KS_F(tag), KS_F(payload), KS_F(route))

  // Never fails.
  static LogPayload parse(const QString& text);
};

namespace LogExt {
// LogPayload::parse of the line's payload, parsed once per line object and then kept while it lives.
LogPayload parsed(const LogPtr& log);
}  // namespace LogExt

}  // namespace ks
