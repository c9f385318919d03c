#pragma once
// The kit's pill-shaped single-line search input: a leading glyph, a placeholder, optional
// trailing elements and a clear button once something is typed. Filtering and debouncing belong
// to its users.
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/surfaces/icons/glyph.h"

#include <QString>
#include <functional>
#include <optional>

namespace tk {
class FocusNode;
class TextEditingController;
}  // namespace tk

namespace tessel {

// The circled cross of the clear button.
const GlyphPtr& clearSearchGlyph();

// A search field; the controller and a given focus node belong to the caller. The 2 px focus ring
// shows only while focus last moved by keyboard (or under remote-control navigation).
class SearchField : public tk::StatefulView {
 public:
  SearchField(tk::TextEditingController* controller, std::function<void(const QString&)> onChanged)
      : controller(controller), onChanged(std::move(onChanged)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  tk::TextEditingController* controller;
  std::function<void(const QString&)> onChanged;  // also with "" when cleared
  tk::FocusNode* focusNode = nullptr;
  bool autofocus = false;
  std::optional<double> height;  // none: the bar height, 44
  GlyphPtr glyph;
  std::optional<QString> hintText;  // none: the kit's "Search"
  std::function<void()> onSubmitted;
  tk::ViewPtr trailing;
  static constexpr int kMaxLength = 256;
};

}  // namespace tessel
