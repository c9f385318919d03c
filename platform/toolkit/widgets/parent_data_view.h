#pragma once
// Hands configuration to the render parent of its child.
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>
#include <utility>

namespace tk {

// Wraps a child so that its render parent reads `config` (Expanded, Positioned).
class ParentDataView : public ProxyView {
 public:
  ParentDataView(std::shared_ptr<const ParentDataConfig> c, ViewPtr child) : ProxyView(std::move(child)), config(std::move(c)) {}
  std::shared_ptr<const ParentDataConfig> config;
  std::unique_ptr<Element> createElement() const override;
};

}  // namespace tk
