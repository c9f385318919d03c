/*
 * Looks up the enclosing TickerMode's flag and depends on it; without one, tickers run.
 */
#include "platform/toolkit/widgets/ticker_mode.h"
#include "platform/toolkit/widgets/element.h"

namespace tk {

bool TickerMode::of(BuildContext& ctx) {
  auto* t = ctx.dependOn<TickerMode>();
  return t ? t->enabled : true;
}

}  // namespace tk
