#pragma once
// The rows every small edit form is made of: a labelled row with a control at its end, the
// borderless input that sits there, and the same input for a secret with a show/hide button.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/services/text_formatter.h"
#include "platform/toolkit/services/text_input.h"
#include "platform/toolkit/widgets/element.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace tk {
class FocusNode;
class TextEditingController;
}  // namespace tk

namespace ks::features {

// One labelled row of a form group: the title (at most 2 lines, its whole text as a tooltip when
// cut) at the start and the trailing control at the end. With a control the title keeps to half
// of (width - 16). Takes its corners from the enclosing group. Immutable.
class FormRow : public tk::StatelessView {
 public:
  explicit FormRow(QString title, tk::ViewPtr trailing = {}) : title(std::move(title)), trailing(std::move(trailing)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString title;
  std::optional<tk::TextStyle> titleStyle;
  tk::ViewPtr leading;  // an EntryButton
  tk::ViewPtr trailing;
  bool invalid = false;
  // What is wrong, told to assistive technology while the row is invalid.
  std::optional<QString> invalidMessage;
  tk::Fn<void()> onPressed;
};

// The collapsed, borderless input at the end of a form row: text and hint aligned to the end.
// A given controller and focus node belong to the caller; without a controller the state owns
// one holding `initialText`.
class FormRowTextField : public tk::StatefulView {
 public:
  explicit FormRowTextField(tk::TextEditingController* controller = nullptr) : controller(controller) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  tk::TextEditingController* controller;
  QString initialText;
  tk::FocusNode* focusNode = nullptr;
  std::optional<QString> hintText;
  tk::TextInputType keyboardType = tk::TextInputType::text;
  tk::TextInputAction textInputAction = tk::TextInputAction::done;
  std::vector<tk::FormatterPtr> inputFormatters;
  bool obscureText = false, autofocus = false;
  // Handed to the input method (either off asks it not to predict); without suggestions the field
  // also offers nothing to autofill.
  bool autocorrect = true, enableSuggestions = true;
  std::function<void(const QString&)> onChanged, onSubmitted;
};

// A secret's input with an eye button after it; starts hidden and flips on each press. Never
// corrects, suggests or focuses itself. The controller belongs to the caller.
class FormRowSecretTextField : public tk::StatefulView {
 public:
  explicit FormRowSecretTextField(tk::TextEditingController* controller) : controller(controller) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  tk::TextEditingController* controller;
  tk::FocusNode* focusNode = nullptr;  // the caller's
  std::optional<QString> hintText;
  tk::TextInputAction textInputAction = tk::TextInputAction::done;
  std::vector<tk::FormatterPtr> inputFormatters;
  std::function<void(const QString&)> onChanged;
  // Set: the caller keeps whether the secret shows in clear, and the eye button calls
  // `onToggleRevealed`; none: the field keeps that choice itself.
  std::optional<bool> revealed;
  std::function<void()> onToggleRevealed;
};

}  // namespace ks::features
