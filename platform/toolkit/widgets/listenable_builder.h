/*
 * Pairs a borrowed listenable with a builder function and a ready-made child that is passed back
 * to the builder, so a notification need not construct that part again.
 */
#pragma once
// Rebuilds when a listenable notifies.
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/widgets/element.h"
#include <functional>
#include <memory>
#include <utility>

namespace tk {

// Rebuilds when the listenable notifies.
class ListenableBuilder : public StatefulView {
 public:
  ListenableBuilder(Listenable* l, std::function<ViewPtr(BuildContext&, const ViewPtr&)> b, ViewPtr child = {})
      : listenable(l), builder(std::move(b)), child(std::move(child)) {}
  // Not owned. The state removes its listener through this pointer on a swap and on dispose, so
  // the object must still exist then. Null means nothing is followed.
  Listenable* listenable;
  std::function<ViewPtr(BuildContext&, const ViewPtr&)> builder;
  ViewPtr child;
  std::unique_ptr<StateBase> createState() const override;
};

// The same, for an animation.
using AnimatedBuilder = ListenableBuilder;
// The value is read inside the builder, at build time, so a rebuild for another reason also shows
// the current one. `n` is dereferenced there and must not be null.
template <class T>
std::shared_ptr<ListenableBuilder> ValueListenableBuilder(ValueNotifier<T>* n,
                                                          std::function<ViewPtr(BuildContext&, const T&, const ViewPtr&)> b,
                                                          ViewPtr child = {}) {
  return mk<ListenableBuilder>(n, [n, b](BuildContext& c, const ViewPtr& ch) { return b(c, n->value(), ch); }, child);
}

}  // namespace tk
