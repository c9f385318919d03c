#pragma once
// Keyed entries that animate in when they appear and out when they disappear, keeping a leaving
// entry at its old place until its exit has played, and the per-key table of those transitions.
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "tessel_ui/controls/list.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tessel {

// `next` in its order with every entry of `previous` that is not in `next` placed just before the
// surviving entry that followed it there (leaving entries after the last survivor go last).
template <class T, class K>
std::vector<T> keepLeaving(const std::function<K(const T&)>& keyOf, const std::vector<T>& next, const std::vector<T>& previous) {
  std::vector<K> kept;
  for (const T& n : next) kept.push_back(keyOf(n));
  auto inNext = [&](const K& k) { return std::find(kept.begin(), kept.end(), k) != kept.end(); };
  std::vector<std::pair<K, std::vector<T>>> runs;
  std::vector<T> run;
  for (const T& p : previous) {
    const K k = keyOf(p);
    if (!inNext(k)) {
      run.push_back(p);
    } else if (!run.empty()) {
      runs.emplace_back(k, std::move(run));
      run.clear();
    }
  }
  std::vector<T> out;
  for (const T& n : next) {
    const K k = keyOf(n);
    for (auto& [rk, r] : runs)
      if (rk == k) out.insert(out.end(), r.begin(), r.end());
    out.push_back(n);
  }
  out.insert(out.end(), run.begin(), run.end());
  return out;
}

// Compares element keys by value, for the tables below.
struct KeyHash {
  size_t operator()(const tk::KeyPtr& k) const { return k ? k->hash() : 0; }
};
struct KeyEqual {
  bool operator()(const tk::KeyPtr& a, const tk::KeyPtr& b) const { return tk::keysEqual(a, b); }
};

// Per key: the enter or leave animation, the leaving mark and the recorded item position. Owns
// its controllers; the clock provider and the callback belong to the owner.
class EntryTransitions {
 public:
  EntryTransitions(tk::TickerProvider* clocks, std::function<void(const tk::KeyPtr&)> onLeft)
      : clocks_(clocks), onLeft_(std::move(onLeft)) {}
  ~EntryTransitions();
  // Leaves what is gone, enters what is new, and gives both lists merged by keepLeaving.
  tk::Views sync(const tk::Views& previous, const tk::Views& next, tk::Duration d);
  void leave(const tk::KeyPtr& key, tk::Duration d);
  // Item positions for the keys that are not leaving, `trailing` more counted at the end.
  void place(const std::vector<tk::KeyPtr>& keys, int trailing = 0);
  bool isLeaving(const tk::KeyPtr& key) const { return leaving_.count(key) > 0; }
  tk::AnimationController* animationOf(const tk::KeyPtr& key) const;
  ItemPosition positionOf(const tk::KeyPtr& key) const;
  void dispose();

 private:
  tk::AnimationController& controllerFor(const tk::KeyPtr& key, double initial);
  tk::TickerProvider* clocks_;
  std::function<void(const tk::KeyPtr&)> onLeft_;
  std::unordered_map<tk::KeyPtr, std::unique_ptr<tk::AnimationController>, KeyHash, KeyEqual> controllers_;
  std::unordered_set<tk::KeyPtr, KeyHash, KeyEqual> leaving_;
  std::unordered_map<tk::KeyPtr, ItemPosition, KeyHash, KeyEqual> positions_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Reveals its child from the top edge by the animation (ease-in-out cubic) and fades it in over
// the animation's second half; a leaving child takes no pointer input. No animation: shown.
class EntryTransition : public tk::StatelessView {
 public:
  EntryTransition(tk::Animation* animation, bool leaving, tk::ViewPtr child)
      : animation(animation), leaving(leaving), child(std::move(child)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::Animation* animation;  // not owned
  bool leaving;
  tk::ViewPtr child;
};

// A column of keyed entries (every child carries a key) that animate in and out over 300 ms;
// with `positions` each entry learns its place in the group. Entries of the first build show at once.
class AnimatedEntries : public tk::StatefulView {
 public:
  explicit AnimatedEntries(tk::Views children) : children(std::move(children)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  tk::Views children;
  bool positions = false;
};

// A whole list section over AnimatedEntries: the title's header (or, untitled, the section gap),
// the entries with their item positions, then the footer caption (not the page's last). Without
// entries the rows still play their exits but neither header, gap nor footer shows.
tk::ViewPtr generateAnimatedSection(tk::Views entries, std::optional<QString> title = std::nullopt,
                                    std::optional<QString> footer = std::nullopt);

}  // namespace tessel

namespace tessel {

// How AnimatedVisibility moves its child: the side bar slides out to the start, the bottom bar down.
enum class VisibilityMotion { sidebar, bottomNavigation };

// Shows or hides one child over 300 ms with a slide, a fade and a shrink of its extent
// (decelerating in, accelerating out); hidden, the child leaves the tree. While not visible it
// takes no pointer input or focus and is absent from semantics. Its state owns the controller.
class AnimatedVisibility : public tk::StatefulView {
 public:
  AnimatedVisibility(bool visible, VisibilityMotion motion, tk::ViewPtr child)
      : visible(visible), motion(motion), child(std::move(child)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  bool visible;
  VisibilityMotion motion;
  tk::ViewPtr child;
};

}  // namespace tessel
