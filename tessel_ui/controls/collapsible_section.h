#pragma once
// Collapsible groups of rows inside a scrolling view: each group has a header and a run of rows;
// a collapsible header folds its rows away or unfolds them on a spring, turning its chevron.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/ticker_mode.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace tk {
class Animation;
class AnimationController;
}  // namespace tk

namespace tessel {

// One group: its key (identifies it across rebuilds), title and item count.
struct CollapsibleGroup {
  QVariant key;
  QString title;
  int count = 0;
};

// A header row: the title, the count and (when toggleable) a chevron that turns with `animation`
// (0 closed, 1 open). It only reports taps and keyboard activation through `onToggle`.
class CollapsibleHeader : public tk::StatefulView {
 public:
  CollapsibleHeader(QString title, int count, tk::Animation* animation)
      : title(std::move(title)), count(count), animation(animation) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  QString title;
  int count;
  tk::Animation* animation;  // not owned
  tk::Fn<void()> onToggle;   // none: a plain title
};

// The groups as one list segment of a scrolling view. With `collapsible` a group is open only
// while the user has opened it (all start closed); without, every group is open.
class SliverCollapsibleGroups : public tk::StatefulView {
 public:
  SliverCollapsibleGroups(std::vector<CollapsibleGroup> groups, std::function<tk::ViewPtr(tk::BuildContext&, int, int)> itemBuilder)
      : groups(std::move(groups)), itemBuilder(std::move(itemBuilder)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  std::vector<CollapsibleGroup> groups;
  std::function<tk::ViewPtr(tk::BuildContext&, int group, int item)> itemBuilder;
  bool collapsible = true;
  bool anchorAtEnd = false;
  double estimatedExtent = 64;
};

// The one-group form the application uses.
class SliverCollapsibleSection : public tk::StatelessView {
 public:
  SliverCollapsibleSection(QString title, int itemCount, std::function<tk::ViewPtr(tk::BuildContext&, int)> itemBuilder)
      : title(std::move(title)), itemCount(itemCount), itemBuilder(std::move(itemBuilder)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString title;
  int itemCount;
  std::function<tk::ViewPtr(tk::BuildContext&, int)> itemBuilder;
  bool collapsible = true;
};

// The groups' state: the open set, the running unfold animations and the keys of each group's
// first rows, which keep their elements between the unfolding block and the list.
class SliverCollapsibleGroupsState : public tk::TickerProviderState<SliverCollapsibleGroups> {
 public:
  void didUpdateView(const tk::View& old) override;
  void dispose() override;
  tk::ViewPtr build(tk::BuildContext& ctx) override;
  bool isOpen(const CollapsibleGroup& g) const;
  void toggle(const QVariant& key);
  bool isAnimating(const QVariant& key) const { return unfolding_.count(key.toString()) > 0; }

 private:
  void move(const QVariant& key, bool open);
  void settle(const QString& key);
  int unfoldingCount(const CollapsibleGroup& g) const;
  tk::ViewPtr buildEntry(tk::BuildContext& ctx, int group, int item);
  tk::ViewPtr buildUnfolding(tk::BuildContext& ctx, int group);
  tk::ViewPtr buildHeader(int group);
  void releaseAfterFrame();
  std::set<QString> open_;
  std::map<QString, std::unique_ptr<tk::AnimationController>> unfolding_;
  std::map<QString, std::vector<std::shared_ptr<tk::GlobalKey<>>>> entryKeys_;
  std::vector<std::unique_ptr<tk::AnimationController>> released_;
  double windowHeight_ = 600;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tessel
