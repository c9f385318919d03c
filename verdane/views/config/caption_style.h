#pragma once
// The small caption of a settings list row (its kind, its last update, a note above a list): the
// kit's caption text style in the muted colour the row gives its subtitle and trailing text. The
// list caption style is a size larger (footnote) and is not this one.
#include "platform/toolkit/painting/text_style.h"

namespace tk {
class BuildContext;
}

namespace ks::views {

tk::TextStyle captionStyle(tk::BuildContext& ctx);

}  // namespace ks::views
