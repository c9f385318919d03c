#pragma once
// The heading and the caption of a list section.
#include "platform/toolkit/widgets/element.h"

#include <QString>

namespace tessel {

// A section's title in the list's header role, in the list-header padding, with its actions at
// the end; `atTop` drops the room above it.
class ListHeader : public tk::StatelessView {
 public:
  explicit ListHeader(QString title) : title(std::move(title)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString title;
  tk::Views actions;
  bool atTop = false;
};

// Caption text under a section, inset like the rows, 6.5 below the section (scaled down with
// small text); 18.67 more room below unless it is the `last`.
class ListFooter : public tk::StatelessView {
 public:
  explicit ListFooter(QString text) : text(std::move(text)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString text;
  bool last = false;
};

}  // namespace tessel
