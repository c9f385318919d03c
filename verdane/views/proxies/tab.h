#pragma once
// The tab presentation of the proxies page: the group tabs strip over one page per group, each a
// lazily built grid of proxy cards. Keeps its tab controller in step with the group names, stores
// the group paged to as the profile's current group, and keeps one scroll controller per group.
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "verdane/models/app/app_state.h"
#include "verdane/models/app/group_view.h"
#include <QCoro/QCoroTask>

#include <QString>
#include <map>
#include <memory>
#include <optional>

namespace rt {
template <class T>
class Future;
}
namespace tk {
class ScrollController;
}
namespace tessel {
class TabController;
}

namespace ks::views {

class ProxiesTabView : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
  // The scroll-storage key of a grid by "<profile id>_proxiesTabList_<group>"; made once per text
  // and kept for the whole process, so a page finds its offset again per profile.
  static tk::KeyPtr pageStorageKeyOf(const QString& text);
};

// Grid columns for an available width: ceil(max(0, W - 32) / 250), at least 2, then one more for
// a tight layout and one fewer for a loose one.
int proxiesTabColumns(ProxiesLayout layout, double width);

// Owned by its element. The proxies page reaches it through a global key.
class ProxiesTabViewState : public tk::TickerProviderState<ProxiesTabView> {
 public:
  ProxiesTabViewState();
  ~ProxiesTabViewState() override;
  void initState() override;
  void dispose() override;
  tk::ViewPtr build(tk::BuildContext& ctx) override;

  // Scrolls the current page so that the selected proxy's row is at the top; nothing when the
  // page was never shown or the pick is not a member.
  void scrollToGroupSelected();
  // Tests the current group's proxies that match the search; completes at once without a group.
  QCoro::Task<void> delayTestCurrentGroup();
  std::optional<Group> currentGroup() const;
  tessel::TabController* tabController() const { return tabController_.get(); }
  int columns() const { return columns_; }

 private:
  std::optional<Group> groupAt(std::optional<int> index) const;
  void follow(const std::optional<ProxiesTabControllerState>& previous, const ProxiesTabControllerState& next);
  void updateTabController(int length, int index);
  void destroyTabController();
  void onTabChanged(std::optional<int> index = std::nullopt);
  void pruneScrollControllers(const QList<Group>& groups);

  std::unique_ptr<tessel::TabController> tabController_;
  int tabToken_ = 0;
  std::map<QString, std::unique_ptr<tk::ScrollController>> scrollControllers_;
  int columns_ = 1;
  std::optional<ProxiesTabControllerState> last_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  struct Subscription;
  std::unique_ptr<Subscription> subscription_;
};

}  // namespace ks::views
