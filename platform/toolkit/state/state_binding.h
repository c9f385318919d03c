#pragma once
// The state container bound to elements: provider scopes and consumers.
#include "platform/toolkit/widgets/element.h"
#include "platform/state/container.h"
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tk {

// Provides `container` (not owned) to the subtree, or, without one, a child container of the
// nearest scope made with `overrides` and disposed when this scope unmounts.
class ProviderScope : public StatefulView {
 public:
  ProviderScope(ViewPtr child, sc::Container* container) : child(std::move(child)), container(container) {}
  ProviderScope(ViewPtr child, std::vector<sc::Override> overrides)
      : child(std::move(child)), overrides(std::move(overrides)) {}
  ViewPtr child;
  sc::Container* container = nullptr;
  std::vector<sc::Override> overrides;
  std::unique_ptr<StateBase> createState() const override;
  // The nearest container; null when there is no scope above.
  static sc::Container* containerOf(BuildContext& ctx);
};

// What a consumer's build uses to read providers.
class WatchRef {
 public:
  WatchRef(sc::WatchSession& s) : s_(s) {}
  // The value, with a dependency: the view rebuilds when it changes.
  template <class P>
  auto watch(const P& p) { return s_.watch(p); }
  // The value, without a dependency.
  template <class P>
  auto read(const P& p) { return s_.container().read(p); }
  template <class P>
  auto notifier(const P& p) { return s_.container().notifier(p); }
  sc::Container& container() { return s_.container(); }

 private:
  sc::WatchSession& s_;
};

// A view whose build watches providers of the nearest container and rebuilds when they change.
class ConsumerView : public StatefulView {
 public:
  virtual ViewPtr build(BuildContext& ctx, WatchRef& ref) const = 0;
  std::unique_ptr<StateBase> createState() const override;
};

// A consumer built from a lambda.
class Consumer : public ConsumerView {
 public:
  explicit Consumer(std::function<ViewPtr(BuildContext&, WatchRef&)> b) : builder(std::move(b)) {}
  std::function<ViewPtr(BuildContext&, WatchRef&)> builder;
  ViewPtr build(BuildContext& ctx, WatchRef& ref) const override { return builder(ctx, ref); }
};

}  // namespace tk
