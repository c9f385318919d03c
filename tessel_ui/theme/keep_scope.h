#pragma once
// Keeps a child of a lazily built list or page view alive when it scrolls or pages away.
#include "platform/toolkit/widgets/element.h"

namespace tessel {

// From its first build on, asks the enclosing lazy list or page view not to discard the
// child, so the child's state survives; outside one it simply shows the child.
class KeepScope : public tk::StatefulView {
 public:
  explicit KeepScope(tk::ViewPtr child) : child(std::move(child)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  tk::ViewPtr child;
};

}  // namespace tessel
