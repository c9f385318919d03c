#pragma once
// The glass layers a frame painted, for the glass tests.
#include "platform/toolkit/rendering/render_object.h"
#include "tessel_ui/surfaces/liquid_glass_layer.h"
#include "tessel_ui/surfaces/liquid_glass_program.h"

#include <functional>
#include <vector>

namespace tessel::testing {

// Every glass layer painted under the root of `any`'s tree, in paint order.
inline std::vector<const LiquidGlassLayer*> glassLayersOf(tk::RenderObject* any) {
  while (any->parent()) any = any->parent();
  std::vector<const LiquidGlassLayer*> out;
  std::function<void(const tk::Layer&)> walk = [&](const tk::Layer& l) {
    if (auto* g = dynamic_cast<const LiquidGlassLayer*>(&l)) out.push_back(g);
    if (auto* c = dynamic_cast<const tk::ContainerLayer*>(&l))
      for (const auto& child : c->children()) walk(*child);
  };
  if (any->layer) walk(*any->layer);
  return out;
}

// The kit's glass program straight from the registry, for tests that shade with it by hand (panes
// get it through the kit's loader, on the event loop).
inline tk::FragmentProgramPtr kitGlassProgram() {
  glass::defineProgram();
  return tk::FragmentPrograms::load(glass::kProgramAsset);
}

}  // namespace tessel::testing
