/*
 * Turns custom-profile issues into localized text and hands that text to the alert, the info
 * button and the banners. The wording of single issues and of lists is made in one place, so the
 * button and the banner say the same for the same list. The pinned variant only adds placement
 * around the plain banner.
 */
#include "verdane/features/form/custom_issues.h"

#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "tessel_ui/overlays/common_button.h"
#include "tessel_ui/theme/context.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/error_banner.h"
#include "verdane/models/app/enum_ext.h"
#include <QStringList>

namespace ks::features {

namespace {

// Joins several lambdas into one callable. The using line brings their call operators into one
// overload set, from which std::visit picks by the type of the issue.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Lets the lambda types be deduced from the braces, since they cannot be written out.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

// There is no catch-all case, so a new kind of issue does not compile until it has a message here.
// The lambdas must also agree on their return type, as std::visit demands.
QString customIssueMessage(const CustomIssue& issue, const AppLocalizations& l) {
  return std::visit(
      Overloaded{
          [&](const EmptyNameIssue&) { return l.customIssueEmptyName(); },
          [&](const ReservedNameIssue& i) { return l.customIssueReservedName(i.name); },
          [&](const DuplicateNameIssue& i) { return l.customIssueDuplicateName(i.name); },
          [&](const CoreRejectedIssue& i) { return l.customIssueCoreRejected(i.message); },
          [&](const MissingProxiesIssue& i) { return l.customIssueMissingProxies(i.names.join(QStringLiteral(", "))); },
          [&](const MissingProvidersIssue& i) {
            return l.customIssueMissingProviders(i.names.join(QStringLiteral(", ")));
          },
          [&](const NoProxySourceIssue&) { return l.customIssueNoProxySource(); },
          [&](const GroupLoopIssue& i) { return l.customIssueGroupLoop(i.names.join(QStringLiteral(" › "))); },
          [&](const InvalidEmptyFallbackIssue& i) { return l.customIssueInvalidEmptyFallback(i.name); },
          [&](const InvalidFilterIssue& i) { return l.customIssueInvalidFilter(i.name, i.message); },
          [&](const InvalidPayloadIssue& i) { return rulePayloadErrorMessage(l, i.error); },
          [&](const MissingRuleSetIssue& i) { return l.invalidRuleSet(i.name); },
          [&](const MissingSubRuleIssue& i) { return l.invalidSubRule(i.name); },
          [&](const MissingTargetIssue& i) { return l.invalidPolicy(i.name); },
          [&](const MissingDialerIssue& i) { return l.customIssueMissingDialer(i.name); },
          [&](const DialerLoopIssue& i) { return l.customIssueDialerLoop(i.proxy, i.target); },
      },
      issue);
}

// An empty list gives an empty text. With two issues the result is two lines, each starting with
// "• ", and no line break at the end.
QString customIssuesMessage(const QList<CustomIssue>& issues, const AppLocalizations& l) {
  if (issues.size() == 1) return customIssueMessage(issues.front(), l);
  QStringList lines;
  for (const auto& issue : issues) lines << QStringLiteral("• ") + customIssueMessage(issue, l);
  return lines.join(u'\n');
}

}  // namespace ks::features

namespace ks::features {

// The message is taken by value because a coroutine keeps its parameters in its own frame; a
// reference to the caller's text could dangle once the caller goes on.
QCoro::Task<void> showSaveBlocked(tk::BuildContext& ctx, QString message) {
  // Everything the context gives is read before the first wait: the view may go meanwhile.
  sc::Container* container = tk::ProviderScope::containerOf(ctx);
  widgets::Dialogs* dialogs = container ? widgets::dialogsOf(*container) : nullptr;
  if (!dialogs) co_return;
  // The title is read from the context in the same statement that makes the call, so nothing after
  // the wait touches ctx.
  auto shown = dialogs->showAlertDialog(std::move(message), widgets::AppContextExtension::appLocalizations(ctx).cannotSave());
  co_await std::move(shown);
}

// The text is put together when the view is built, not when the button is pressed, so it reflects
// the issues this view was made with.
tk::ViewPtr CustomIssueButton::build(tk::BuildContext& ctx) const {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  return widgets::infoMessageButton(customIssuesMessage(issues, l));
}

// The banner view is returned even without issues, with no text instead of an empty one. It
// thereby stays in place to play its collapse, which leaving it out would cut off.
tk::ViewPtr CustomIssuesBanner::build(tk::BuildContext& ctx) const {
  std::optional<QString> text;
  if (!issues.isEmpty()) text = customIssuesMessage(issues, widgets::AppContextExtension::appLocalizations(ctx));
  return tk::mk<widgets::ErrorBanner>(std::move(text));
}

// The insets are read from the context on each build. The padding lies outside the banner, so the
// top space does not collapse with it, and the bottom inset is 0, which leaves the gap below to
// the content that follows.
tk::ViewPtr SliverCustomIssuesBanner::build(tk::BuildContext& ctx) const {
  const double side = tessel::BuildContextExtension::listInsets(ctx).page;
  const double top = tessel::BuildContextExtension::sectionsTopPadding(ctx);
  auto banner = tk::mk<tk::Padding>(tk::EdgeInsets::only(side, top, side, 0), tk::mk<CustomIssuesBanner>(issues));
  return tk::mk<tk::PinnedHeaderSliver>(banner);
}

}  // namespace ks::features
