#pragma once
// Which panel dialect the operator runs, as the remote configuration's "type" names it.
#include "platform/base/enums.h"

#include <QString>
#include <optional>

namespace ks {

enum class PanelKind { ppanel, sspanel, v2board };
// Text form "PanelKind.ppanel" and so on.
KS_ENUM(PanelKind, KS_E(ppanel), KS_E(sspanel), KS_E(v2board))

// "type" with case, white space, "_" and "-" ignored: "ppanel", "sspanel", else v2board.
PanelKind panelKindFromOssType(const std::optional<QString>& type);

}  // namespace ks
