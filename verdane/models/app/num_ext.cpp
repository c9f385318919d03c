/*
 * Formats counts in two ways: compact follows ICU's default locale through a cached formatter,
 * while grouped uses fixed US English rules.
 */
#include "verdane/models/app/num_ext.h"

#include <QLocale>
#include <memory>
#include <mutex>
#include <string>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>

namespace ks::NumExt {

namespace {
struct SharedFormatter {
  std::mutex mutex;
  std::string localeName;
  std::shared_ptr<const icu::number::LocalizedNumberFormatter> formatter;
};
}  // namespace

QString compact(int64_t n) {
  static SharedFormatter shared;
  const icu::Locale& locale = icu::Locale::getDefault();
  std::shared_ptr<const icu::number::LocalizedNumberFormatter> formatter;
  {
    // The name check and the replacement share one lock, so no thread sees a formatter paired with
    // another locale's name.
    std::lock_guard lock(shared.mutex);
    if (!shared.formatter || shared.localeName != locale.getName()) {
      shared.localeName = locale.getName();
      shared.formatter = std::make_shared<const icu::number::LocalizedNumberFormatter>(
          icu::number::NumberFormatter::withLocale(locale)
              .notation(icu::number::Notation::compactShort())
              .roundingMode(UNUM_ROUND_HALFUP));
    }
    // This copy keeps the formatter alive after the lock is released, even if another thread
    // replaces the cached one during formatting.
    formatter = shared.formatter;
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text = formatter->formatInt(n, status).toString(status);
  // If ICU fails, the plain digits are shown.
  if (U_FAILURE(status)) return QString::number(n);
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QString grouped(int64_t n) {
  static const QLocale english(QLocale::English, QLocale::UnitedStates);
  return english.toString(qlonglong(n));
}

}  // namespace ks::NumExt
