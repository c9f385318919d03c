#pragma once
// The editor of a list of texts that settings screens open as a page (a sniffer's domains, a port
// list), and its one-value dialog, also used on its own by other editors.
#include "platform/toolkit/widgets/element.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace ks {
class AppLocalizations;
}

namespace ks::features {

using ItemValidator = std::function<std::optional<QString>(const QString&)>;

// The list dialog's verdict on `text`, the first that applies: an item longer than `maxLength`,
// no item, more than one item, an item already in `entries` (unless it is the edited `value`),
// then `itemValidator`'s message. None: valid.
std::optional<QString> listEntryIssue(const AppLocalizations& l, const QString& text, const QStringList& entries,
                                      const std::optional<QString>& value, int maxLength, const ItemValidator& itemValidator);

// The one item the list parser makes of a valid text (quotes and line markup removed).
QString listEntryOf(const QString& text, int maxLength);

// Asks for one value: titled "Add" for a new value, else "Edit" with the value filled in.
// Completes with the item, or none when dismissed.
QCoro::Task<std::optional<QString>> showListEntryDialog(tk::BuildContext& ctx, QStringList entries, std::optional<QString> value,
                                                       int maxLength, ItemValidator itemValidator = {});

// The page; its result is the edited QStringList when saved. Immutable; the page's state keeps
// the working copy from the items it was first built with.
class ListEditView : public tk::StatelessView {
 public:
  ListEditView(QString title, QStringList items, int maxLength)
      : title(std::move(title)), items(std::move(items)), maxLength(maxLength) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString title;
  std::optional<QString> hint;
  QStringList items;
  std::function<QString(const QString&)> titleOf;  // none: the text itself
  std::function<std::optional<QString>(const QString&)> subtitleOf;
  int maxLength;
  ItemValidator itemValidator;
};

}  // namespace ks::features
