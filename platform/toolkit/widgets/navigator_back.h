#pragma once
// Going back from where the keyboard is: the innermost navigator around a place that can pop.
namespace tk {

class BuildContext;
class NavigatorState;

// The innermost navigator around `ctx` that can pop does (a tab's sub-page before the sheet
// around it), looking outward up to `outermost` (none: the root). False when none could.
bool popInnermostNavigator(BuildContext& ctx, const NavigatorState* outermost = nullptr);

}  // namespace tk
