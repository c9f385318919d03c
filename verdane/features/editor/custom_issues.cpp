/*
 * Turns a custom-profile issue into localized text by visiting its variant with one lambda per
 * issue type. The list form calls the single form for each entry, so an issue reads the same alone
 * or in a list. No lambda is a catch-all, so an issue type without a matching one fails to
 * compile.
 */
#include "verdane/features/editor/custom_issues.h"

#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/enum_ext.h"
#include <QStringList>

namespace ks::features {

namespace {

// Inherits the call operators of all given lambdas; the using line puts them into one overload
// set, without which a call through several bases would be ambiguous.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

// std::visit needs the same return type from each lambda, so a new one must return what the others
// do.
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

QString customIssuesMessage(const QList<CustomIssue>& issues, const AppLocalizations& l) {
  // A lone issue gets no bullet; an empty list falls through to the loop and gives an empty
  // string.
  if (issues.size() == 1) return customIssueMessage(issues.front(), l);
  QStringList lines;
  for (const auto& issue : issues) lines << QStringLiteral("• ") + customIssueMessage(issue, l);
  return lines.join(u'\n');
}

}  // namespace ks::features
