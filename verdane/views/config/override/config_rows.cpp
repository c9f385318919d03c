#include "verdane/views/config/override/config_rows.h"

#include "verdane/features/form/list_edit_view.h"
#include "verdane/l10n/app_localizations.h"

namespace ks::views {

using tk::mk;
using tk::ViewPtr;

QString listRowSubtitle(const AppLocalizations& l, const QStringList& items) {
  return items.isEmpty() ? l.none() : l.itemsCount(items.size());
}

std::optional<QStringList> ConfigListEditItem::writtenFor(const QStringList& edited, const QStringList& current) {
  if (edited == current) return std::nullopt;
  return edited;
}

ViewPtr ConfigListEditItem::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  const QStringList items = value ? value(ref) : QStringList{};
  const QString name = title ? title(l) : QString();
  auto self = std::static_pointer_cast<const ConfigListEditItem>(shared_from_this());
  sc::Container* c = &ref.container();
  auto page = [self, items, name](tk::BuildContext& at) -> ViewPtr {
    const AppLocalizations& texts = widgets::AppContextExtension::appLocalizations(at);
    auto editor = mk<features::ListEditView>(name, items, self->maxLength);
    if (self->description) editor->hint = self->description(texts);
    const AppLocalizations* tp = &texts;
    if (self->itemSubtitle)
      editor->subtitleOf = [self, tp](const QString& item) { return self->itemSubtitle(item, *tp); };
    if (self->itemValidator)
      editor->itemValidator = [self, tp](const QString& item) { return self->itemValidator(item, *tp); };
    return editor;
  };
  auto row = widgets::ListItem::open(mk<tk::Text>(name), page, [self, c, items](const std::any& result) {
    const QStringList* edited = std::any_cast<QStringList>(&result);
    if (!edited || !self->onChanged) return;
    if (auto written = writtenFor(*edited, items)) self->onChanged(*c, *written);
  });
  row->subtitle = mk<tk::Text>(subtitle ? subtitle(l, items) : listRowSubtitle(l, items));
  row->leading = leading;
  return row;
}

}  // namespace ks::views
