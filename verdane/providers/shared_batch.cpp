#include "verdane/providers/shared_batch.h"
#include "platform/base/logger.h"
#include "platform/base/throw_stacks.h"
#include "verdane/core/desktop/launchers.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/error_texts.h"

namespace ks {

UpdatingMessage batchFailure(const QString& label, std::exception_ptr error) {
  commonPrint().log(label + QStringLiteral(" ===> ") + core::compactError(error) + QStringLiteral(", ") +
                        failureStackTrace(error),
                    LogLevel::warning);
  return UpdatingMessage{label, userFacingErrorMessage(error, currentAppLocalizations())};
}

}  // namespace ks
