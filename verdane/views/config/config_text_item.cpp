/*
 * Builds settings rows that edit one text and carries an accepted edit back to its store. The
 * generic row watches its value, gives the same acceptance rule to the dialog's validator and to
 * the write step, and calls its onChanged hook with a text that passed and differs. The interface
 * name row is that generic row with its hooks filled in. The PAC script row instead reads its
 * value on opening and saves through a callback given to the editor.
 */
#include "verdane/views/config/config_text_item.h"
#include "verdane/views/config/chevron_row.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/context.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/features/form/quick_edit.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/app_settings.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/list_item.h"

namespace ks::views {

using tk::mk;
using tk::ViewPtr;

// Normalises first, so the emptiness test and the validator both judge the text that would be
// stored. With a normaliser that drops colons, ":" counts as empty. An allowed empty text returns
// before the validator, which therefore need not handle one.
std::optional<QString> ConfigTextItem::issueOf(const AppLocalizations& l, const QString& text) const {
  const QString value = normalize ? normalize(text) : text;
  if (value.isEmpty()) {
    if (allowEmpty) return std::nullopt;
    return l.emptyTip(title ? title(l) : QString());
  }
  if (validator) return validator(value, l);
  return std::nullopt;
}

// Passes the raw text to issueOf, which normalises by itself. None means either refused or
// unchanged, and the caller treats both as nothing to write.
std::optional<QString> ConfigTextItem::writtenFor(const AppLocalizations& l, const QString& text, const QString& current) const {
  if (issueOf(l, text)) return std::nullopt;
  const QString value = normalize ? normalize(text) : text;
  if (value == current) return std::nullopt;
  return value;
}

ViewPtr ConfigTextItem::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  const QString value = select ? select(ref) : QString();
  const QString name = title ? title(l) : QString();
  // The callbacks below outlive this call, so they share ownership of the item. This needs the
  // item to be held by a shared_ptr already, which mk and make_shared both provide here.
  auto self = std::static_pointer_cast<const ConfigTextItem>(shared_from_this());
  sc::Container* container = &ref.container();
  widgets::InputAction input;
  input.title = name;
  input.value = value;
  input.maxLength = maxLength;
  input.keyboardType = keyboardType;
  input.validator = [self, &l](const QString& text) { return self->issueOf(l, text); };
  // An absent text ends without a write. The comparison uses the value this build showed, not one
  // read again when the dialog is submitted.
  input.onChanged = [self, container, value, &l](std::optional<QString> text) {
    if (!text || !self->onChanged) return;
    if (std::optional<QString> written = self->writtenFor(l, *text, value)) self->onChanged(*container, *written);
  };
  auto row = widgets::ListItem::input(mk<tk::Text>(name), std::move(input));
  if (!value.isEmpty()) row->subtitle = mk<tk::Text>(value);
  row->leading = leading;
  return row;
}

std::shared_ptr<ConfigTextItem> interfaceNameItem() {
  auto item = std::make_shared<ConfigTextItem>();
  item->title = [](const AppLocalizations& l) { return l.interfaceName(); };
  item->select = [](tk::WatchRef& ref) {
    return ref.watch(sc::select(patchClashConfigProvider, [](const PatchClashConfig& c) { return c.interfaceName; }));
  };
  item->maxLength = 64;
  // The empty check sees the text as entered: only the stored name is trimmed.
  item->onChanged = [](sc::Container& c, const QString& name) {
    auto setting = c.notifier(patchClashConfigProvider);
    PatchClashConfig next = setting->state();
    next.interfaceName = name.trimmed();
    setting->setValue(next);
  };
  return item;
}

// Trimming serves the test alone: a script that starts with blank lines keeps them.
QString pacScriptToStore(const QString& edited) { return edited.trimmed().isEmpty() ? defaultPacScript() : edited; }

ViewPtr PacScriptItem::build(tk::BuildContext& ctx) const {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  return chevronRow(ctx, mk<tk::Text>(l.pacScript()), [](sc::Container& c, tk::BuildContext& at) {
    const QString current = c.read(networkSettingProvider).pacScript;
    // The state is read again at saving, so a network setting changed while the editor was open is
    // kept and the script alone is replaced.
    features::QuickEditSave save = [c = &c](QString text) -> QCoro::Task<void> {
      auto setting = c->notifier(networkSettingProvider);
      NetworkProps next = setting->state();
      next.pacScript = pacScriptToStore(text);
      setting->setValue(next);
      co_return;
    };
    const QString title = widgets::AppContextExtension::appLocalizations(at).pacScript();
    rt::spawn(features::showQuickEdit(at, std::move(save), current, title, std::nullopt, pages::Language::javaScript),
              QStringLiteral("PAC script"));
  });
}

}  // namespace ks::views
