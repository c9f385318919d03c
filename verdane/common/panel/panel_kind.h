#pragma once
// Which panel dialect the operator runs (kept with the remote configuration record), and the
// brand colour, from the remote configuration.
#include "verdane/models/app/panel_kind.h"
#include <QString>
#include <cstdint>
#include <optional>

namespace ks::panel {

using ::ks::PanelKind;
using ::ks::panelKindFromOssType;

inline constexpr uint32_t kFactoryPrimaryColor = 0xFF007AFF;

// "#rgb", "#rrggbb" (opaque), "#aarrggbb", "0x..." as the full ARGB value; none (logged) for
// anything else, none without a log for an empty text.
std::optional<uint32_t> parseOssPrimaryColor(const std::optional<QString>& text);
// The theme's own colour unless it is the factory one; then the configuration's, else factory.
std::optional<uint32_t> resolveEffectivePrimaryColor(const std::optional<QString>& text,
                                                     const std::optional<uint32_t>& themePrimary);
inline bool isFactoryTheme(const std::optional<uint32_t>& themePrimary) { return themePrimary == kFactoryPrimaryColor; }

}  // namespace ks::panel
