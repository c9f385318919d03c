#pragma once
// Builds from the incoming maximum width and builds nothing again while the width and the
// builder stay the same.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/widgets/element.h"

namespace tessel {

// Builds its child from the width its constraints allow, inside layout; a new builder (by
// identity) builds again, the same one only when the width changes.
class WidthBuilder : public tk::StatefulView {
 public:
  using BuilderFn = tk::Fn<tk::ViewPtr(tk::BuildContext&, double)>;
  explicit WidthBuilder(BuilderFn builder) : builder(std::move(builder)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  BuilderFn builder;
};

}  // namespace tessel
