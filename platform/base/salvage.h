#pragma once
// Tolerant reading of stored records: a damaged entry costs only that entry.
#include "errors.h"
#include "json.h"
#include <QString>
#include <QStringList>
#include <functional>

namespace ks {

struct SalvageOutcome {
  Json object;           // the input with every damaged entry dropped
  QStringList dropped;   // paths of the dropped entries ("dns", "tun.route-address[1]")
  QString error;         // compact text of the strict reader's first failure
};

// Rebuilds `input` entry by entry (recursing into objects and lists), keeping an entry only
// while `accepts` still takes the kept entries plus that entry. `accepts` must not throw.
SalvageOutcome salvageJson(const Json& input, const std::function<bool(const Json&)>& accepts);

namespace detail {
// While a salvage probes rebuilt candidates, salvages nested in those reads stay silent, and
// within one outermost salvage a warning line is written once.
struct SalvageProbing {
  SalvageProbing();
  ~SalvageProbing();
};
struct SalvageScope {
  SalvageScope();
  ~SalvageScope();
  bool owner;
};
bool salvageProbing();
void logSalvage(const QString& label, const SalvageOutcome& outcome);
void logRestored(const QString& label, const QString& error);
}  // namespace detail

// Returns reader(json) when it accepts the object; otherwise drops the damaged entries, logs
// "Discarded damaged <label> values <paths>: <error>" once, and reads the rest. A failure of
// that last read passes to the caller.
template <class T, class Reader>
T decodeSalvaging(const QString& label, const Json& json, Reader&& reader) {
  detail::SalvageScope scope;
  QString firstError;
  try {
    return reader(json);
  } catch (const std::exception& e) {
    if (!json.is_object() && !json.is_array()) throw;
    firstError = errorText(e);
  }
  SalvageOutcome out;
  {
    detail::SalvageProbing probing;
    out = salvageJson(json, [&](const Json& candidate) {
      try {
        (void)reader(candidate);
        return true;
      } catch (...) {
        return false;
      }
    });
  }
  out.error = firstError;
  detail::logSalvage(label, out);
  // Decoders nested in the last read stay quiet too: only this one reports.
  detail::SalvageProbing probing;
  return reader(out.object);
}

// Returns read(); when it throws, logs "Discarded damaged <label> and restored defaults: <error>"
// and returns fallback().
template <class Read, class Fallback>
auto decodeOrRestoreDefault(const QString& label, Read&& read, Fallback&& fallback) -> decltype(fallback()) {
  try {
    return read();
  } catch (const std::exception& e) {
    detail::logRestored(label, errorText(e));
    return fallback();
  }
}

}  // namespace ks
