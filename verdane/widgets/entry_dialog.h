#pragma once
// A compact dialog that edits one entry in a text field and closes with it parsed.
#include "platform/toolkit/widgets/element.h"

#include <QString>

#include <any>
#include <functional>
#include <optional>

namespace ks::widgets {

// Closes with `parse` of the confirmed text, or with nothing when dismissed. Show it with the
// dialog service. Its state owns the text controller and the form key.
class EntryDialog : public tk::StatefulView {
 public:
  EntryDialog(QString title, QString label, QString initial) : title(std::move(title)), label(std::move(label)), initial(std::move(initial)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  QString title;
  QString label;
  QString initial;
  std::function<std::optional<QString>(const QString&)> validator;
  std::optional<int> maxLength;
  std::function<std::any(const QString&)> parse = [](const QString& t) { return std::any(t); };
};

}  // namespace ks::widgets
