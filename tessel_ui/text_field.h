#pragma once
// The kit's text input: the decoration record and its frame (outline by state, hint, error and
// counter line) and TextField on the toolkit's editor, with a length limit and counter, obscured
// entry and accessibility lengths.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/services/text_formatter.h"
#include "platform/toolkit/services/text_input.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/element.h"
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace tk {
class FocusNode;
class TextEditingController;
}  // namespace tk

namespace tessel {

class ColorScheme;

// What frames an input. Absent fields take the kit's defaults.
struct InputDecoration {
  std::optional<QString> hintText, errorText, counterText;
  tk::ViewPtr counter;
  std::optional<tk::EdgeInsets> contentPadding;
  bool isDense = false;
  bool enabled = true;
  double borderRadius = 16;
  bool outlined = true;  // false: no outline
  // Elements before and after the input, each centred in a box of its constraints (none: at
  // least 48 x 48).
  tk::ViewPtr prefixIcon, suffixIcon;
  std::optional<tk::BoxConstraints> prefixIconConstraints, suffixIconConstraints;
  std::optional<tk::BoxConstraints> constraints;  // of the frame
  // Outline overrides: while not focused, and while focused (none: the state's outline).
  std::optional<tk::BorderSide> borderSide, focusedBorderSide;
};

// The outline of a decorated input in one state.
struct InputOutline {
  tk::Color color;
  double width = 1;
  bool operator==(const InputOutline&) const = default;
};
InputOutline inputOutlineFor(const ColorScheme& scheme, bool enabled, bool focused, bool hovered, bool error);

// Frames `child` (the input) by the decoration and the field's state.
class InputDecorator : public tk::StatelessView {
 public:
  InputDecorator(InputDecoration decoration, tk::ViewPtr child) : decoration(std::move(decoration)), child(std::move(child)) {}
  InputDecoration decoration;
  bool isFocused = false, isHovering = false, isEmpty = true;
  tk::ViewPtr child;
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

// Builds the counter shown under a field from its context, current length, limit and focus;
// none hides the counter.
using CounterBuilder = std::function<tk::ViewPtr(tk::BuildContext&, int currentLength, std::optional<int> maxLength, bool isFocused)>;

// What the field hands the platform's autofill: off without hints; an obscured field never its value.
struct AutofillConfiguration {
  bool enabled = false;
  QStringList hints;
  QString hintText;
  std::optional<QString> currentValue;
};

// A single- or multi-line text input. The controller and a given focus node belong to the caller.
class TextField : public tk::StatefulView {
 public:
  explicit TextField(tk::TextEditingController* controller) : controller(controller) {}
  tk::TextEditingController* controller;
  tk::FocusNode* focusNode = nullptr;
  std::optional<InputDecoration> decoration;
  tk::TextStyle style;
  bool readOnly = false, autofocus = false, obscureText = false;
  QChar obscuringCharacter = QChar(0x2022);
  std::optional<int> maxLines = 1;
  int minLines = 1;
  std::optional<int> maxLength;  // user-perceived characters; the limit is enforced
  std::optional<bool> enabled;   // none: the decoration's
  tk::TextAlign textAlign = tk::TextAlign::start;
  std::optional<bool> showCursor;  // none: the caret shows while focused
  std::vector<tk::FormatterPtr> inputFormatters;
  std::function<void(const QString&)> onChanged, onSubmitted;
  CounterBuilder buildCounter;
  // Accepted for the platform; desktop autofill ignores them. None switches autofill off.
  std::optional<QStringList> autofillHints = QStringList{};
  tk::TextInputType keyboardType = tk::TextInputType::text;
  tk::TextInputAction textInputAction = tk::TextInputAction::done;
  // Builds the edit menu from what it offers (an obscured field offers no cut or copy).
  std::function<tk::ViewPtr(tk::BuildContext&, tk::Offset, std::optional<tk::Offset>, std::vector<tk::ContextMenuItem>)>
      contextMenuBuilder;
  std::unique_ptr<tk::StateBase> createState() const override;

  bool isEnabled() const { return enabled.value_or(decoration ? decoration->enabled : true); }
  AutofillConfiguration autofillConfiguration() const;
};

// The number of user-perceived characters (grapheme clusters) of `text`.
int graphemeLength(const QString& text);

}  // namespace tessel
