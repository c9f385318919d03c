#pragma once
// The pages of other page families that the dashboard opens, one builder each, handed in by the
// app through `dashboardPagesProvider` (a family never includes another). A builder left empty
// means its page is not built yet: opening it does nothing but log.
#include "platform/runtime/runtime.h"
#include "platform/state/container.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/plans.h"
#include <QCoro/QCoroTask>
#include <QString>
#include <any>
#include <functional>
#include <memory>
#include <optional>

namespace tk {
class ScrollController;
}

namespace ks::views {

struct DashboardPages {
  // The proxies page, opened on a group when one is named.
  std::function<tk::ViewPtr(std::optional<QString> group)> proxies;
  std::function<tk::ViewPtr()> profiles;
  // The editor of a custom profile, by the profile's id.
  std::function<tk::ViewPtr(int64_t profileId)> customProfile;
  std::function<tk::ViewPtr()> overrideScripts;
  std::function<tk::ViewPtr()> addedRules;
  std::function<tk::ViewPtr()> chainProxy;
  std::function<tk::ViewPtr()> notices;
  // The page that asks for consent to a MITM module, by its id.
  std::function<tk::ViewPtr(int64_t moduleId)> moduleConsent;
  // The detail page of a plan fetched for its renewal.
  std::function<tk::ViewPtr(const PlanDetail& plan)> planDetail;
  // The requests page in a sheet: on DNS (`dns`) or on the connections with status active
  // (`activeOnly`) or all, with the sheet's scroll controller (not owned).
  std::function<tk::ViewPtr(bool dns, bool activeOnly, tk::ScrollController* controller)> requests;
  // Buys a traffic reset of the plan (confirmation, order, payment); completes when it ends.
  std::function<QCoro::Task<void>(tk::BuildContext& ctx, int64_t planId)> resetTrafficPurchase;
};
using DashboardPagesPtr = std::shared_ptr<const DashboardPages>;

// Until the proxies page exists: a plain picker over the core's groups.
DashboardPagesPtr defaultDashboardPages(sc::Ref);
inline constexpr sc::Provider<DashboardPagesPtr> dashboardPagesProvider{"dashboardPagesProvider", sc::keepAlive,
                                                                        &defaultDashboardPages};

// Pushes a page as an ordinary page of the nearest navigator; completes when it closes.
void pushDashboardPage(tk::BuildContext& ctx, tk::ViewPtr page);
// Opens a page in the extended sheet: a side sheet on the desktop; completes when it closes.
rt::Future<std::any> showExtendPage(tk::BuildContext& ctx, tk::ViewPtr page);
// The pages handed in above `ctx`.
DashboardPagesPtr dashboardPagesOf(tk::BuildContext& ctx);

// Opens the proxies page, on `group` when one is given; completes when the page is closed (at
// once when there is no proxies page).
rt::Future<std::any> showProxiesPage(tk::BuildContext& ctx, std::optional<QString> group = {});
// Opens the editor of the custom profile `profileId` in a nested sheet; without an editor, the
// profiles page as a page. Does not wait for either.
void showCustomProfileSheet(tk::BuildContext& ctx, int64_t profileId);

}  // namespace ks::views
