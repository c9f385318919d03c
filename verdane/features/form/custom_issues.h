#pragma once
// Custom-profile issues for the user: one issue's message, the message of a list (one issue
// alone, or each behind a bullet on its own line), the alert that blocks a save, and the three
// views that show issues (an info button, a banner, and a banner pinned above a list).
#include <QCoro/QCoroTask>
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/config/custom_profile.h"
#include <QList>
#include <QString>

namespace ks {
class AppLocalizations;
}

namespace ks::features {

QString customIssueMessage(const CustomIssue& issue, const AppLocalizations& l);
QString customIssuesMessage(const QList<CustomIssue>& issues, const AppLocalizations& l);

// The "Can't save" alert with `message`; completes when it closes. Shown through the app's
// dialogs service of the context's state container; completes at once without one.
QCoro::Task<void> showSaveBlocked(tk::BuildContext& ctx, QString message);

// The info button beside an item: "Tip" as its tooltip; a press shows the combined message of
// the issues in an alert. Immutable.
class CustomIssueButton : public tk::StatelessView {
 public:
  explicit CustomIssueButton(QList<CustomIssue> issues) : issues(std::move(issues)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QList<CustomIssue> issues;
};

// The error banner with the combined message; no issues, no banner (it collapses to no height
// over 300 ms). Immutable.
class CustomIssuesBanner : public tk::StatelessView {
 public:
  explicit CustomIssuesBanner(QList<CustomIssue> issues) : issues(std::move(issues)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QList<CustomIssue> issues;
};

// A sliver: the banner pinned at the top of a scrolling list, inset by the page's list insets,
// starting where a section list's first header would. Immutable.
class SliverCustomIssuesBanner : public tk::StatelessView {
 public:
  explicit SliverCustomIssuesBanner(QList<CustomIssue> issues) : issues(std::move(issues)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QList<CustomIssue> issues;
};

}  // namespace ks::features
