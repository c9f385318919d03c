/*
 * Reads the inherited text style and builds scopes that refine it.
 */
#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/widgets/element.h"
#include <utility>

namespace tk {

const DefaultTextStyle& DefaultTextStyle::of(BuildContext& ctx) {
  // Static, so the returned reference stays valid when there is no scope.
  static const DefaultTextStyle fallback(TextStyle{}, nullptr);
  auto* d = ctx.dependOn<DefaultTextStyle>();
  return d ? *d : fallback;
}

ViewPtr DefaultTextStyle::merge(BuildContext& ctx, TextStyle style, ViewPtr child) {
  auto& parent = of(ctx);
  auto d = mk<DefaultTextStyle>(parent.style.merge(style), std::move(child));
  // The constructor takes only the style; uncopied, the other settings would fall back to their
  // defaults.
  d->textAlign = parent.textAlign;
  d->softWrap = parent.softWrap;
  d->overflow = parent.overflow;
  d->maxLines = parent.maxLines;
  return d;
}

}  // namespace tk
