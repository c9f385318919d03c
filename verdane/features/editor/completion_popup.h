#pragma once
// The list of completion suggestions beside the caret: sized to its longest entry, one row per
// suggestion with its label and optional detail, the selected row marked and kept in view, a
// tapped row accepted. The editor view owns the suggestions and the selection; the host places
// the popup with the caret popup layout.
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/widgets/element.h"
#include "scrivane/controller/records.h"
#include <QList>
#include <functional>

namespace ks::features {

class EditorCompletionPopup : public tk::StatefulView {
 public:
  EditorCompletionPopup(scrivane::ScrivaneSuggestionDetails details, tk::TextStyle textStyle)
      : details(std::move(details)), textStyle(std::move(textStyle)) {}
  std::unique_ptr<tk::StateBase> createState() const override;

  // Every row's height: twice the font size and 4 (32 without a size).
  static double itemExtentFor(const tk::TextStyle& style);
  // The detail's style: 0.85 times the font size.
  static tk::TextStyle detailStyleOf(const tk::TextStyle& style);

  scrivane::ScrivaneSuggestionDetails details;
  tk::TextStyle textStyle;  // the editor's code style
};

// The editor view's suggestion popup builder, drawing in the editor's code style.
std::function<tk::ViewPtr(tk::BuildContext&, const scrivane::ScrivaneSuggestionDetails&)> completionPopupBuilder(
    tk::TextStyle codeStyle);

}  // namespace ks::features
