#include "verdane/providers/checks_group_issues.h"
#include "verdane/providers/custom_graph.h"
#include "verdane/providers/custom_issues.h"

namespace ks {

QList<CustomIssue> groupIssuesOf(GroupIssuesInput input) { return proxyGroupIssues(input.group, input.data); }

ProxyGroupIssueCheck::ProxyGroupIssueCheck(std::function<void(QList<CustomIssue>)> onIssues)
    : onIssues_(std::move(onIssues)) {}

LatestCompute<GroupIssuesInput, QList<CustomIssue>>& ProxyGroupIssueCheck::check() {
  if (!check_) check_ = std::make_unique<LatestCompute<GroupIssuesInput, QList<CustomIssue>>>(&groupIssuesOf, onIssues_);
  return *check_;
}

void ProxyGroupIssueCheck::run(const ProxyGroup& group, const CustomProfileData& data) {
  if (groupWorkOf(data) >= kBackgroundIssueWork) {
    check().run(GroupIssuesInput{data, group});
    return;
  }
  check().cancel();  // an older large request must not answer after this one
  onIssues_(proxyGroupIssues(group, data));
}

void ProxyGroupIssueCheck::cancel() {
  if (check_) check_->cancel();
}

QCoro::Task<QList<CustomIssue>> ProxyGroupIssueCheck::once(ProxyGroup group, CustomProfileData data) {
  if (groupWorkOf(data) < kBackgroundIssueWork) co_return proxyGroupIssues(group, data);
  auto work = rt::inWorker(&groupIssuesOf, GroupIssuesInput{std::move(data), std::move(group)});
  co_return co_await std::move(work);
}

}  // namespace ks
