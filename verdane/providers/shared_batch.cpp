#include "verdane/providers/shared_batch.h"
#include "platform/base/logger.h"
#include "verdane/core/desktop/launchers.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/error_texts.h"

namespace ks {

UpdatingMessage batchFailure(const QString& label, std::exception_ptr error) {
  // C++ failures carry no stack trace, so the line ends with the error.
  commonPrint().log(label + QStringLiteral(" ===> ") + core::compactError(error), LogLevel::warning);
  return UpdatingMessage{label, userFacingErrorMessage(error, currentAppLocalizations())};
}

}  // namespace ks
