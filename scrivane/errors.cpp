/*
 * Formats the range failure's message in the base initialiser, which runs before the member one
 * moves name away.
 */
#include "scrivane/errors.h"

namespace scrivane {

RangeError::RangeError(qint64 value, qint64 min, qint64 max, QString name)
    : AppException(QStringLiteral("range"),
                   QStringLiteral("Invalid value: Not in inclusive range %1..%2: %3 (%4)").arg(min).arg(max).arg(value).arg(name)),
      value_(value), min_(min), max_(max), name_(std::move(name)) {}

}  // namespace scrivane
