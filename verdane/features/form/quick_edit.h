#pragma once
// Quick edit: a structured value edited as plain text in the full-screen editor page and applied
// when the user leaves it. The general form hands the text to the caller; the list and map forms
// parse it with the input-entries parsers. Also the two standard bar actions of the custom-profile
// editors.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/theme/builders.h"
#include "verdane/models/config/editor_schema.h"
#include "verdane/pages/editor/editor_page.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace ks {
class AppLocalizations;
}

namespace ks::features {

// Thrown by a save callback to refuse the edit silently: the editor stays open, nothing is said.
class QuickEditCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "quick edit cancelled"; }
};

// Applies the edited text; a failure keeps the text in the editor unless the user discards it.
using QuickEditSave = std::function<QCoro::Task<void>(QString text)>;
// Asks whether to drop the edit after a failure, showing `message`; true drops it.
using DiscardQuestion = std::function<QCoro::Task<bool>(QString message)>;

// What leaving the editor does with `text`: unchanged leaves at once without saving; a save that
// completes leaves; QuickEditCancelled stays; any other failure asks `discard` with the message
// (`invalidMessage` for a format error when given, else the failure's short text), a blank line
// and "Discard the changes?", and leaves only when the user agrees.
QCoro::Task<bool> quickEditLeave(QString text, QString initial, QuickEditSave save, std::optional<QString> invalidMessage,
                                 DiscardQuestion discard);

// The list as quick edit shows it: one value a line.
QString listQuickEditText(const std::vector<QString>& values);
// The map as quick edit shows it: "key: value" a line; a side that the parser would read as
// something else (a text in quotes of its own, a value starting with "=") is put in quotes.
QString mapQuickEditText(const std::vector<std::pair<QString, QString>>& entries);
// The edited list, duplicates dropped; throws files::MessageException with the first 3 problems
// as "Line n: message" lines.
std::vector<QString> parseListQuickEdit(const AppLocalizations& l, const QString& text, int maxLength,
                                        const std::function<std::optional<QString>(const QString&)>& itemValidator);
// The edited map, the first line of a key winning; problems as above, then the first reserved key
// ("key already exists").
std::vector<std::pair<QString, QString>> parseMapQuickEdit(const AppLocalizations& l, const QString& text, bool ignoreKeyCase,
                                                           int maxKeyLength, int maxValueLength, const QSet<QString>& reservedKeys);

// Opens the editor page on `initialText` on the sheet pages' navigator; `save` runs when the user
// leaves with changes. Completes when the page closes.
QCoro::Task<void> showQuickEdit(tk::BuildContext& ctx, QuickEditSave save, QString initialText, QString title,
                                std::optional<QString> invalidMessage = std::nullopt, pages::Language language = pages::Language::yaml,
                                EditorSchema schema = EditorSchema::config);
QCoro::Task<void> showListQuickEdit(tk::BuildContext& ctx, int maxLength, std::vector<QString> values,
                                    std::function<void(std::vector<QString>)> onSave, QString title,
                                    std::function<std::optional<QString>(const QString&)> itemValidator = {});
QCoro::Task<void> showMapQuickEdit(tk::BuildContext& ctx, std::vector<std::pair<QString, QString>> entries, int maxKeyLength,
                                   std::function<void(std::vector<std::pair<QString, QString>>)> onSave, QString title,
                                   int maxValueLength, bool ignoreKeyCase = false, QSet<QString> reservedKeys = {});

// The bar actions: save (check mark, "Save") and quick edit (pencil over a box, "Quick edit");
// never busy.
tessel::IconButtonData customSaveAction(tk::BuildContext& ctx, tk::Fn<void()> onPressed);
tessel::IconButtonData customQuickEditAction(tk::BuildContext& ctx, tk::Fn<void()> onPressed);

}  // namespace ks::features
