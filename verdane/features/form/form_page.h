#pragma once
// The page that frames a small edit form (title, save action, error banner, sections of rows)
// and the multi-line section of a form that takes many entries at once and previews them.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/theme/builders.h"
#include "verdane/widgets/batch_input.h"

#include <QString>
#include <optional>
#include <vector>

namespace tk {
class TextEditingController;
}

namespace ks::features {

// A form's page: the app scaffold with the title, the actions and one save action (a check mark
// whose tooltip is the save tooltip; busy and without a handler while saving, disabled without
// `onSave`), over a list of the error banner and the sections. In a form sheet the save action
// sits at the foot beside Cancel. The owner sets the saving flag and the error text; the page
// neither awaits nor guards the save. Immutable.
class FormPage : public tk::StatelessView {
 public:
  FormPage(QString title, tk::Views children) : title(std::move(title)), children(std::move(children)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString title;
  tk::Fn<void()> onSave;
  std::optional<QString> saveTooltip;  // none: "Save"
  std::vector<tessel::IconButtonData> actions;
  std::optional<QString> errorText;
  bool isSaving = false;
  // The save stands last among the bar actions (the custom-profile editors' save, never busy)
  // instead of in a form sheet's foot row.
  bool saveInBar = false;
  tk::Views children;
};

// The last section of a form with one multi-line input (at least 4 lines, growing) and, while a
// preview exists and the text is not blank, the footer "n to add, m skipped as existing". Problems
// are the owner's error text. The controller belongs to the owner. Immutable.
tk::ViewPtr batchSectionView(tk::TextEditingController* controller, const QString& hint, std::optional<std::pair<int, int>> preview,
                             std::function<void(const QString&)> onChanged);

template <class T>
class BatchSection : public tk::StatelessView {
 public:
  BatchSection(widgets::BatchInput<T> input, tk::TextEditingController* controller, std::optional<widgets::ParsedInput<T>> preview,
               std::function<void(const QString&)> onChanged)
      : input(std::move(input)), controller(controller), preview(std::move(preview)), onChanged(std::move(onChanged)) {}
  tk::ViewPtr build(tk::BuildContext&) const override {
    std::optional<std::pair<int, int>> counts;
    if (preview) counts = std::pair<int, int>(int(preview->values.size()), preview->skipped);
    return batchSectionView(controller, input.hint, counts, onChanged);
  }
  widgets::BatchInput<T> input;
  tk::TextEditingController* controller;
  std::optional<widgets::ParsedInput<T>> preview;
  std::function<void(const QString&)> onChanged;
};

}  // namespace ks::features
