#pragma once
// The settings rows that hold one text: the generic text row (an input dialog over a watched
// value, written only when the entered text differs), the network options' interface name and
// the system proxy's PAC script, which opens the text editor.
#include "platform/state/container.h"
#include "platform/toolkit/services/text_input.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/element.h"

#include <QString>
#include <functional>
#include <optional>

namespace ks {
class AppLocalizations;
}

namespace ks::views {

// A text row: the value as its subtitle; a tap asks for a new text. The entered text is first
// normalised (when a normaliser is given); an empty result is refused with "<title> cannot be
// empty" unless `allowEmpty`; the validator decides the rest. Immutable.
class ConfigTextItem : public tk::ConsumerView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
  std::function<QString(tk::WatchRef&)> select;
  std::function<QString(const AppLocalizations&)> title;
  std::function<void(sc::Container&, const QString&)> onChanged;
  std::optional<int> maxLength;
  std::optional<tk::TextInputType> keyboardType;  // none: the dialog's own
  std::function<std::optional<QString>(const QString&, const AppLocalizations&)> validator;
  std::function<QString(const QString&)> normalize;
  bool allowEmpty = false;
  tk::ViewPtr leading;

  // The refusal of `text` by these rules, none when it is accepted.
  std::optional<QString> issueOf(const AppLocalizations& l, const QString& text) const;
  // What a submitted text writes: the normalised text when it is accepted and differs from
  // `current`, else none.
  std::optional<QString> writtenFor(const AppLocalizations& l, const QString& text, const QString& current) const;
};

// The interface name of the patch configuration (at most 64 characters): refused only when
// nothing is entered, written when the entry differs, and stored trimmed.
std::shared_ptr<ConfigTextItem> interfaceNameItem();

// The blank-after-trimming text falls back to the default PAC script; any other is kept as typed.
QString pacScriptToStore(const QString& edited);
// The "PAC script" row: opens the editor (JavaScript) on the network settings' PAC script and
// stores what pacScriptToStore gives, every other network setting kept. Immutable.
class PacScriptItem : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

}  // namespace ks::views
