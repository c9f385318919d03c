#pragma once
// The layout and style answers every page frame asks of its context: colour scheme, list insets,
// the room floating bars take at the top and bottom, the sheet and layout mode, list text styles
// and closing the current nested sheet page. Nothing here holds state; each call reads the
// enclosing scopes when made.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/text_style.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/list_vocabulary.h"

namespace tk {
class BuildContext;
}

namespace tessel {

namespace BuildContextExtension {

// The colour scheme of the context's kit theme.
const ColorScheme& colorScheme(tk::BuildContext& ctx);
// `d`, or zero while the platform asks for animations to be disabled.
tk::Duration motionDuration(tk::BuildContext& ctx, tk::Duration d);
// The same as a callback bound to the context (which must outlive it).
tk::Fn<tk::Duration(tk::Duration)> motionDurationFn(tk::BuildContext& ctx);
// The list insets of the view scope, else by the view's width.
ListInsets listInsets(tk::BuildContext& ctx);
// Whether the view scope is in the narrow layout; read without a dependency. The scope must exist.
bool isMobileView(tk::BuildContext& ctx);
// Inside a bottom or form sheet, whose compact bar the sheet draws itself.
bool isInCompactSheet(tk::BuildContext& ctx);

// The height of the bar: the floating-bar scope's value, else 68 in a compact sheet, else the
// system top padding + 72.
double appBarInset(tk::BuildContext& ctx);
// How far the floating bar's scrim fades out below the bar.
inline constexpr double kAppBarScrimFade = 16;
// Below the bar and its scrim: where content starts that nothing may paint over (a web page, which
// is taken off the screen while anything covers it).
double appBarClearInset(tk::BuildContext& ctx);
// Where a page's first content starts: the top-inset scope's value, else 68 in a compact sheet,
// else the bar's height + 12.
double contentTopPadding(tk::BuildContext& ctx);
// The same less the section header's own top padding (never below 0), so that the first header
// lands where plain content would.
double sectionsTopPadding(tk::BuildContext& ctx);
// The bottom-inset scope's value (0 without one) + the system bottom padding.
double bottomInset(tk::BuildContext& ctx);

// List text styles at the context's list text scale.
tk::TextStyle listTitleStyle(tk::BuildContext& ctx);
tk::TextStyle listSubtitleStyle(tk::BuildContext& ctx);
tk::TextStyle listValueStyle(tk::BuildContext& ctx);
tk::TextStyle listCaptionStyle(tk::BuildContext& ctx);
tk::TextStyle cardHeaderStyle(tk::BuildContext& ctx);

// Closes the whole sheet when the enclosing sheet offers a close callback (nested paged sheets
// do), else pops the nearest navigator; either way with no result.
void safeNestedPop(tk::BuildContext& ctx);

}  // namespace BuildContextExtension

// The bar height of a compact sheet: 10 + a 48 bar + 10.
inline constexpr double kCompactSheetBarInset = 68;

}  // namespace tessel
