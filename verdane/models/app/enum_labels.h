#pragma once
// The localized names of enumeration values, in the current locale.
#include "verdane/models/app/app_settings.h"
#include "verdane/models/app/core_records.h"
#include "verdane/models/config/config_enums.h"
#include <QString>
#include <optional>

namespace ks {

namespace ModeL10n {
QString label(Mode m);
}
namespace ColorStyleL10n {
QString label(ColorStyle s);
}
namespace ConnectionFailureKindL10n {
QString label(ConnectionFailureKind k);
}
namespace ConnectionEndReasonL10n {
// None for `failed`: the failure record says why.
std::optional<QString> label(ConnectionEndReason r);
}
namespace LocaleL10n {
// The name of a UI language by its text form ("en", "zh_CN", "zh_TW"): its own name, the same in
// every current language ("Español", "日本語", "Tiếng Việt"), so that a reader finds theirs; an
// unknown locale gives its text form unchanged.
QString label(const QString& locale);
}
namespace ProxyCardTypeL10n {
QString label(ProxyCardType t);
}
namespace ProxiesTypeL10n {
QString label(ProxiesType t);
}

}  // namespace ks
