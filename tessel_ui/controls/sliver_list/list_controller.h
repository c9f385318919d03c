#pragma once
// ListController: scrolls a SuperSliverList to an item by index.
#include <cstdint>

namespace tk {
class ScrollController;
}

namespace tessel {

class ExtentManager;

// Holds the extent manager of the list it is handed to (the list's element lends it while mounted)
// and jumps a scroll controller to centre an item. Owned by the list's owner.
class ListController {
 public:
  ExtentManager* extentManager() const { return manager_; }
  // The list's element lends and takes back its manager; a release of another manager is ignored.
  void attach(ExtentManager* m) { manager_ = m; }
  void release(ExtentManager* m) {
    if (manager_ == m) manager_ = nullptr;
  }
  void dispose() { manager_ = nullptr; }
  // Centres item `index` with a jump of `controller` (attached to exactly one scroll view). No jump
  // when the offset is not finite or the position already rests at the end it points past; the
  // reveal then stays pending until its item is laid out.
  void jumpToItem(int index, tk::ScrollController& controller);

 private:
  ExtentManager* manager_ = nullptr;
};

}  // namespace tessel
