#pragma once
// The editor of a map of text keys to text values that settings screens open as a page (DNS
// nameserver policy, hosts), and its key/value form sheet, also used on its own by other editors.
#include "platform/base/ordered.h"
#include "platform/toolkit/widgets/element.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

namespace ks {
class AppLocalizations;
}

namespace ks::features {

using MapEntry = std::pair<QString, QString>;

enum class MapEntryField { key, value };
struct MapEntryIssue {
  MapEntryField field;
  QString message;
  bool operator==(const MapEntryIssue&) const = default;
};

// The form's first problem on the trimmed texts: an empty key, a key taken by another entry
// (the edited entry's own key, compared exactly, is free; both sides lower-cased with
// `ignoreKeyCase`), an empty value. None: valid.
std::optional<MapEntryIssue> mapEntryIssue(const AppLocalizations& l, const QString& key, const QString& value,
                                           const QSet<QString>& takenKeys, const std::optional<QString>& ownKey,
                                           bool ignoreKeyCase);

// The form: "Key" and "Value" rows; problems show from the first refused save on and then follow
// the typing. Closes its sheet with the trimmed entry. Its state owns the controllers.
class MapEntryForm : public tk::StatefulView {
 public:
  MapEntryForm(std::optional<MapEntry> entry, QSet<QString> takenKeys, int keyMaxLength, int valueMaxLength)
      : entry(std::move(entry)), takenKeys(std::move(takenKeys)), keyMaxLength(keyMaxLength), valueMaxLength(valueMaxLength) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  std::optional<MapEntry> entry;
  QSet<QString> takenKeys;
  int keyMaxLength, valueMaxLength;
  bool ignoreKeyCase = false;
};

// Shows the form in a form sheet; completes with the entry, or none when dismissed.
QCoro::Task<std::optional<MapEntry>> showMapEntryForm(tk::BuildContext& ctx, std::optional<MapEntry> entry,
                                                      QSet<QString> takenKeys, int keyMaxLength, int valueMaxLength,
                                                      bool ignoreKeyCase = false);

// The page; its result is the edited OrderedMap<QString, QString> (entries in order) when saved.
// Immutable; the page's state keeps the working copy from the entries it was first built with.
class MapEditView : public tk::StatelessView {
 public:
  MapEditView(QString title, OrderedMap<QString, QString> entries, std::function<QString(const MapEntry&)> titleOf,
              std::function<std::optional<QString>(const MapEntry&)> subtitleOf)
      : title(std::move(title)), entries(std::move(entries)), titleOf(std::move(titleOf)), subtitleOf(std::move(subtitleOf)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString title;
  std::optional<QString> hint;
  OrderedMap<QString, QString> entries;
  std::function<QString(const MapEntry&)> titleOf;
  std::function<std::optional<QString>(const MapEntry&)> subtitleOf;
  int keyMaxLength = 512, valueMaxLength = 2048;
};

}  // namespace ks::features
