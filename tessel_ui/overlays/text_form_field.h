#pragma once
// A TextField inside a form: validated by the form, saved with it, its error shown as the
// decoration's error text.
#include "platform/toolkit/services/text_formatter.h"
#include "platform/toolkit/services/text_input.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/overlays/text_field.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace tk {
class FocusNode;
class TextEditingController;
}  // namespace tk

namespace tessel {

// A form field of text. A given controller belongs to the caller (and its text beats
// `initialValue`); without one the state owns a controller. Enabled as `decoration.enabled`.
class TextFormField : public tk::StatefulView {
 public:
  explicit TextFormField(InputDecoration decoration) : decoration(std::move(decoration)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  InputDecoration decoration;
  bool autocorrect = true, autofocus = false, enableSuggestions = true, obscureText = false;
  CounterBuilder buildCounter;
  tk::TextEditingController* controller = nullptr;
  tk::FocusNode* focusNode = nullptr;
  std::optional<QString> initialValue;
  std::vector<tk::FormatterPtr> inputFormatters;
  tk::TextInputType keyboardType = tk::TextInputType::text;
  std::optional<int> maxLength;
  std::optional<int> maxLines = 1;
  int minLines = 1;
  std::function<void(const QString&)> onChanged, onFieldSubmitted, onSaved;
  tk::TextStyle style;
  tk::TextAlign textAlign = tk::TextAlign::start;
  tk::TextInputAction textInputAction = tk::TextInputAction::done;
  std::function<std::optional<QString>(const QString&)> validator;
};

}  // namespace tessel
