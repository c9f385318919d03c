#pragma once
// Text the user can select and copy but not edit: SelectableText (one block, as a read-only text
// field) and SelectionArea (ordinary texts of a whole subtree, across elements).
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/widgets/element.h"

#include <QString>
#include <optional>

namespace tessel {

// A read-only, caretless, unlimited-lines text field over `text` (or `textSpan`, which wins,
// drawn with its own styles and links), with the kit's edit menu. A click focuses it for
// selection and copy; Tab passes it by. A tap on a link, or Enter with the caret in one, calls
// the link's handler; the span's inline views are laid out and drawn in their lines. Its state
// owns the controller and the focus node; a changed text keeps the selection only when the plain
// text stays the same.
class SelectableText : public tk::StatefulView {
 public:
  explicit SelectableText(QString text) : text(std::move(text)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  QString text;
  std::optional<tk::TextSpan> textSpan;
  tk::TextStyle style;
  tk::TextAlign textAlign = tk::TextAlign::start;
  QString plainText() const { return textSpan ? textSpan->toPlainText() : text; }
};

// Makes the ordinary texts below selectable together; no selection handles on desktop. A
// secondary click opens the text-selection menu at the pointer (copy while something is
// selected, select all). Its state owns the menu's controller.
class SelectionArea : public tk::StatefulView {
 public:
  explicit SelectionArea(tk::ViewPtr child) : child(std::move(child)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  tk::ViewPtr child;
};

}  // namespace tessel
