#pragma once
// What the parsers of multi-line input return: the accepted entries and each rejected line.
#include "platform/base/record.h"
#include "verdane/models/app/app_enums.h"

#include <QString>

#include <vector>

namespace ks {

// One problem of a multi-line input: its 1-based line, the entry's text and what is wrong.
struct InputIssue {
  int line = 0;
  QString raw;
  InputIssueKind kind = InputIssueKind::invalidValue;
  KS_RECORD(InputIssue, KS_F(line), KS_F(raw), KS_F(kind))
};

// The accepted entries in input order, how many were left out as already present, and the problems.
template <class T>
struct ParsedInput {
  std::vector<T> values;
  int skipped = 0;
  std::vector<InputIssue> issues;
  bool isValid() const { return issues.empty(); }
};

}  // namespace ks
