#pragma once
// The one page behind the small collection editors (a list of texts, a map of texts): a working
// copy of the entries that the user adds to, edits, quick-edits, reorders, selects, deletes and
// resets; saving closes the page with the whole collection, nothing is stored meanwhile.
#include "platform/toolkit/widgets/element.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <any>
#include <functional>
#include <optional>
#include <set>

namespace ks::features {

// One entry of an edit view: an id the page made (so equal texts stay separate rows), and its
// text (list entries keep it in `value`) or its key and value (map entries).
struct EditEntry {
  QString id;
  QString key;
  QString value;
  bool operator==(const EditEntry&) const = default;
};

// The working copy's rules, free of any view; every operation returns a new list.
namespace editEntries {

// A new id, unique in the process.
QString newId();
QList<EditEntry> ofTexts(const QStringList& texts);
QList<EditEntry> ofPairs(const QList<std::pair<QString, QString>>& pairs);
// Changed: the values differ in order; with `byEntry` whole entries are compared, so an entry
// that an edit replaced counts as a change even with the same key and value.
bool changed(const QList<EditEntry>& now, const QList<EditEntry>& initial, bool byEntry);
// The entry at `from` moved to `to` (counted after its removal); indexes out of range change nothing.
QList<EditEntry> reordered(const QList<EditEntry>& entries, int from, int to);
// The entry with `id` replaced in place by `by`; nothing else changes.
QList<EditEntry> replaced(const QList<EditEntry>& entries, const QString& id, const EditEntry& by);
QList<EditEntry> without(const QList<EditEntry>& entries, const std::set<QString>& ids);
QStringList idsOf(const QList<EditEntry>& entries);
QStringList valuesOf(const QList<EditEntry>& entries);
QStringList keysOf(const QList<EditEntry>& entries);
QList<std::pair<QString, QString>> pairsOf(const QList<EditEntry>& entries);

}  // namespace editEntries

// What differs between the list and the map editor; set once by ListEditView or MapEditView.
struct EditViewKind {
  QString title;  // also the noun of the delete question
  std::optional<QString> hint;
  bool replacedIsChange = false;
  std::function<QString(const EditEntry&)> titleOf;
  std::function<std::optional<QString>(const EditEntry&)> subtitleOf;
  // A row whose entry is invalid shows its subtitle as the problem, in the theme's error colour.
  std::function<bool(const EditEntry&)> invalid;
  // The entry dialog for a new entry (none) or the given one; completes with the new entry, or
  // none when dismissed. The page sets the id.
  std::function<QCoro::Task<std::optional<EditEntry>>(tk::BuildContext&, QList<EditEntry>, std::optional<EditEntry>)> editEntry;
  // Opens the quick edit of the entries; `apply` takes what it saves. None: no quick edit.
  std::function<void(tk::BuildContext&, QList<EditEntry>, std::function<void(QList<EditEntry>)> apply)> quickEdit;
  // The page's result from the saved entries.
  std::function<std::any(const QList<EditEntry>&)> resultOf;
};

// The page; pushed by its opener, it closes with the kind's result on save and with nothing when
// left without saving. Its state owns the working copy; the selection lives in app state under a
// key of its own.
class EditView : public tk::StatefulView {
 public:
  EditView(EditViewKind kind, QList<EditEntry> entries) : kind(std::move(kind)), entries(std::move(entries)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  EditViewKind kind;
  QList<EditEntry> entries;
};

}  // namespace ks::features
