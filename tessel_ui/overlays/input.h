#pragma once
// The input dialog (one line of text, validated, in a compact alert dialog) and the form field
// for secrets with its show/hide toggle. Neither ever logs what is typed.
#include "platform/toolkit/services/text_formatter.h"
#include "platform/toolkit/services/text_input.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/overlays/text_field.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace tessel {

// Checks a text; an error text to show, or none when it is fine.
using TextValidator = std::function<std::optional<QString>(const QString&)>;

// `formatters` with a length limit of `maxLength` characters appended when one is given.
std::vector<tk::FormatterPtr> limitedFormatters(std::vector<tk::FormatterPtr> formatters, std::optional<int> maxLength);

// A form field for a secret: hidden on one line until the toggle shows it (then `maxLines`, none
// for no limit). Each field starts hidden. The controller belongs to the caller.
class SecretTextFormField : public tk::StatefulView {
 public:
  explicit SecretTextFormField(tk::TextEditingController* controller) : controller(controller) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  tk::TextEditingController* controller;
  InputDecoration decoration;
  std::optional<int> maxLines;
  std::optional<int> maxLength;
  std::vector<tk::FormatterPtr> inputFormatters;
  std::function<void(const QString&)> onFieldSubmitted;
  TextValidator validator;
  bool autofocus = false;
};

// Asks for one text in a compact dialog whose field has the keyboard when it opens; the route
// closes with the text (submit), `resetValue` (reset) or nothing (cancel, or the backdrop). Open
// it with showFloatingDialog.
class InputDialog : public tk::StatefulView {
 public:
  InputDialog(QString title, QString value) : title(std::move(title)), value(std::move(value)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  QString title;
  QString value;
  std::optional<QString> suffixText, labelText, resetValue, hintText;
  TextValidator validator;
  bool obscureText = false;
  std::optional<int> maxLength;
  std::vector<tk::FormatterPtr> inputFormatters;
  std::optional<tk::TextInputType> keyboardType;  // none: the URL keyboard
  bool selectAll = false;  // select the whole initial text, so typing replaces it
};

}  // namespace tessel
