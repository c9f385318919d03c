#pragma once
// Page storage: state kept for views that leave the tree (scroll offsets) and come back.
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/widgets/element.h"
#include <QString>
#include <any>
#include <map>
#include <optional>
#include <utility>

namespace tk {

// A key that also names a view's entry in page storage: the identifier of a view is the chain
// of page-storage keys above it (its own included).
class PageStorageKey : public ValueKey<QString> {
 public:
  using ValueKey<QString>::ValueKey;
};

inline KeyPtr pageStorageKey(QString v) { return std::make_shared<PageStorageKey>(std::move(v)); }

// Values by identifier, kept by whoever owns the bucket for as long as it lives.
class PageStorageBucket {
 public:
  // The identifier of the view at `ctx`: its page-storage keys, outermost first ("" without any).
  static QString identifierOf(BuildContext& ctx);
  void writeState(const QString& identifier, std::any value) { values_[identifier] = std::move(value); }
  std::optional<std::any> readState(const QString& identifier) const;
  void writeState(BuildContext& ctx, std::any value) { writeState(identifierOf(ctx), std::move(value)); }
  std::optional<std::any> readState(BuildContext& ctx) const { return readState(identifierOf(ctx)); }

 private:
  std::map<QString, std::any> values_;
};

// Gives the views below a bucket (not owned: it must outlive the scope).
class PageStorage : public InheritedView {
 public:
  PageStorage(PageStorageBucket* b, ViewPtr child) : InheritedView(std::move(child)), bucket(b) {}
  PageStorageBucket* bucket;
  bool updateShouldNotify(const InheritedView& old) const override {
    return static_cast<const PageStorage&>(old).bucket != bucket;
  }
  // The nearest bucket, without a dependency; none when there is no scope.
  static PageStorageBucket* maybeOf(BuildContext& ctx);
};

}  // namespace tk
