#pragma once
// Where the group editor's issue check runs: on the UI thread for small custom profiles, in a
// background worker for large ones, and for the live check so that only the newest request's
// answer reaches the editor.
#include "verdane/models/config/custom_profile.h"
#include "verdane/providers/checks_latest.h"

namespace ks {

// What one background check reads.
struct GroupIssuesInput {
  CustomProfileData data;
  ProxyGroup group;
};
// The issues of the input's group; the entry point a worker runs.
QList<CustomIssue> groupIssuesOf(GroupIssuesInput input);

// The live and one-off issue checks of one group editor; it owns its background computation.
class ProxyGroupIssueCheck {
 public:
  explicit ProxyGroupIssueCheck(std::function<void(QList<CustomIssue>)> onIssues);
  // The live check: answers through onIssues at once for a small profile, later for a large one.
  void run(const ProxyGroup& group, const CustomProfileData& data);
  // Drops a pending live check and the answer of a running one.
  void cancel();
  // A one-off check for saving; it does not touch the live check. Failures reach the caller.
  static QCoro::Task<QList<CustomIssue>> once(ProxyGroup group, CustomProfileData data);

 private:
  LatestCompute<GroupIssuesInput, QList<CustomIssue>>& check();
  std::function<void(QList<CustomIssue>)> onIssues_;
  std::unique_ptr<LatestCompute<GroupIssuesInput, QList<CustomIssue>>> check_;
};

}  // namespace ks
