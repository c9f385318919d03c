#pragma once
// An image decoded from a file.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/box_fit.h"
#include "platform/toolkit/widgets/element.h"
#include <QString>
#include <functional>
#include <optional>
#include <utility>

namespace tk {

// An image from a file, decoded at the size it is shown and kept in the cache.
class FileImage : public StatelessView {
 public:
  FileImage(QString path, std::optional<double> width = {}, std::optional<double> height = {})
      : path(std::move(path)), width(width), height(height) {}
  QString path;
  std::optional<double> width, height;
  BoxFit fit = BoxFit::contain;
  std::optional<Color> color;
  std::function<ViewPtr(BuildContext&)> errorBuilder;
  ViewPtr build(BuildContext& ctx) const override;
};

}  // namespace tk
