#pragma once
// The one stylesheet panel rich text is drawn with: HTML defaults of our own and the style map of
// each look, in the colours of the kit's scheme.
#include "tessel_ui/theme/color_scheme.h"
#include "verdane/widgets/rich_text.h"

#include <QString>
#include <utility>
#include <vector>

namespace ks::widgets {

// One rule of a style map: a selector and its declarations.
using StyleRule = std::pair<QString, QString>;

// The style map of a look, in order (the article map has 34 entries).
std::vector<StyleRule> buildRichHtmlStyles(const tessel::ColorScheme& scheme, RichTextLook look);
// The whole stylesheet: our HTML defaults, then the look's style map, then our own Markdown parts
// (alerts, task boxes, swatches, footnotes).
QString richTextStyleSheet(const tessel::ColorScheme& scheme, RichTextLook look);

}  // namespace ks::widgets
