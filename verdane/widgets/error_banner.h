#pragma once
// The animated error strip that form pages put at the top of their lists.
#include "platform/toolkit/widgets/element.h"

#include <QString>
#include <optional>

namespace ks::widgets {

// Without a text a full-width strip of no height; with one the forms' issue card (information
// glyph and the text in the error container's colours). Changes of size run over 300 ms,
// linearly, anchored at the top and clipped. Immutable.
class ErrorBanner : public tk::StatelessView {
 public:
  explicit ErrorBanner(std::optional<QString> text) : text(std::move(text)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  std::optional<QString> text;
};

}  // namespace ks::widgets
