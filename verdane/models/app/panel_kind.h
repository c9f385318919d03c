#pragma once
// Which panel dialect the operator runs, as the remote configuration's "type" names it.
#include <QString>
#include <optional>

namespace ks {

enum class PanelKind { ppanel, sspanel, v2board };

// "type" with case, white space, "_" and "-" ignored: "ppanel", "sspanel", else v2board.
PanelKind panelKindFromOssType(const std::optional<QString>& type);

}  // namespace ks
