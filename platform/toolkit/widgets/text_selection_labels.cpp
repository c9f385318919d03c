/*
 * Connects the application's label loader to the localizations, with built-in English labels as
 * the fallback both when loading and when looking up.
 */
#include "platform/toolkit/widgets/text_selection_labels.h"

#include <memory>

namespace tk {

namespace {
class LabelsDelegate : public LocalizationsDelegate<TextSelectionLabels> {
 public:
  explicit LabelsDelegate(TextSelectionLabelsLoader load) : load_(std::move(load)) {}
  bool isSupported(const QLocale&) const override { return true; }
  std::shared_ptr<const void> load(const QLocale& l) const override {
    // A missing loader and a loader that does not know the language end the same way, as
    // default-constructed English labels.
    std::optional<TextSelectionLabels> labels = load_ ? load_(l) : std::nullopt;
    return std::make_shared<TextSelectionLabels>(labels.value_or(TextSelectionLabels{}));
  }

 private:
  TextSelectionLabelsLoader load_;
};
}  // namespace

const TextSelectionLabels& TextSelectionLabels::of(BuildContext& ctx) {
  // Static, because a reference to it is returned and must outlive the call.
  static const TextSelectionLabels english;
  const auto* labels = Localizations::of<TextSelectionLabels>(ctx);
  return labels ? *labels : english;
}

DelegatePtr textSelectionLabelsDelegate(TextSelectionLabelsLoader load) { return std::make_shared<LabelsDelegate>(std::move(load)); }

}  // namespace tk
