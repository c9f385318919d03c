#pragma once
// The service status sheet (every enabled target with its status, exit IP and country; a tap
// checks one again) and the management page (targets switched on or off and put in order, stored
// in the app settings). Neither keeps state of its own; a row follows the IP of its check's node.
#include "platform/toolkit/state/state_binding.h"
#include "verdane/models/app/ip_info.h"
#include <QList>
#include <QStringList>

namespace ks {
struct AppSettingProps;
}

namespace ks::views {

class ServiceStatusSheet : public tk::ConsumerView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
};

class ServiceManageView : public tk::ConsumerView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
};

// The settings with `target` switched on or off (the other settings kept).
AppSettingProps withServiceEnabled(AppSettingProps settings, ServiceTarget target, bool enabled);
// The settings with the target at `from` of the ordered list moved to `to` (counted after the removal).
AppSettingProps withServiceMoved(AppSettingProps settings, const QList<ServiceTarget>& ordered, int from, int to);

}  // namespace ks::views
