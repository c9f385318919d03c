#pragma once
// An element tree without a render view: mounts a view, updates it in place on the next show,
// and runs the build scope so dependants rebuild.
#include "platform/toolkit/widgets/element.h"

#include <memory>

namespace tessel::testing {

struct Tree {
  tk::BuildOwner owner;
  std::unique_ptr<tk::Element> root;
  void show(const tk::ViewPtr& v) {
    if (!root) {
      root = v->createElement();
      root->mount(nullptr, &owner);
    } else {
      root->update(v);
    }
    owner.buildScope();
  }
  ~Tree() {
    if (root) root->unmount();
  }
};

}  // namespace tessel::testing
