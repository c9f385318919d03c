#pragma once
// Colours of the traffic directions and the record tones, taken from the current theme's
// colour scheme. The surface colours that depend on where a view sits (the card surface, the
// raised surface level) are handed in by the view.
#include "tessel_ui/theme/color_scheme.h"
#include "verdane/models/app/app_enums.h"
#include <optional>

namespace ks {

// `foreground` laid over `background` (source-over compositing).
tessel::Color alphaBlend(const tessel::Color& foreground, const tessel::Color& background);

namespace TrafficDirectionColors {
// The dashboard's soft primary: the primary colour at alpha 0.45 over the card surface.
tessel::Color softPrimary(const tessel::ColorScheme& scheme, const tessel::Color& cardSurface);
// Upload: the soft primary; download: the primary colour.
tessel::Color colorOf(TrafficDirection d, const tessel::ColorScheme& scheme, const tessel::Color& cardSurface);
// Upload: on-surface-variant; download: the primary colour.
tessel::Color glyphColorOf(TrafficDirection d, const tessel::ColorScheme& scheme);
}  // namespace TrafficDirectionColors

namespace RecordToneExt {
// None for neutral.
std::optional<tessel::Color> accentColor(RecordTone tone, const tessel::ColorScheme& scheme);
tessel::Color labelColor(RecordTone tone, const tessel::ColorScheme& scheme);
// Neutral labels sit on the raised surface level of their place.
tessel::Color labelContainerColor(RecordTone tone, const tessel::ColorScheme& scheme, const tessel::Color& raisedSurface);
}  // namespace RecordToneExt

}  // namespace ks
