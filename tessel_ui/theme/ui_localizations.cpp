/*
 * Wraps the application's label loader in a toolkit delegate and reads the loaded labels back from
 * a build context.
 */
#include "tessel_ui/theme/ui_localizations.h"

#include "platform/toolkit/widgets/localizations.h"

#include <stdexcept>
#include <utility>

namespace tessel {

namespace {
// Every locale is offered to the loader; one it has no labels for leaves them out.
class LabelsDelegate : public tk::LocalizationsDelegate<UiLocalizations> {
 public:
  explicit LabelsDelegate(UiLocalizationsLoader load) : load_(std::move(load)) {}
  // An empty loader makes every locale unsupported; calling it in load() would throw
  // std::bad_function_call.
  bool isSupported(const QLocale&) const override { return bool(load_); }
  std::shared_ptr<const void> load(const QLocale& l) const override { return load_(l); }

 private:
  UiLocalizationsLoader load_;
};
}  // namespace

std::shared_ptr<const tk::LocalizationsDelegateBase> uiLocalizationsDelegate(UiLocalizationsLoader load) {
  return std::make_shared<LabelsDelegate>(std::move(load));
}

const UiLocalizations& uiLocalizationsOf(tk::BuildContext& ctx) {
  const auto* labels = tk::Localizations::of<UiLocalizations>(ctx);
  // Tested before the dereference, so callers get a reference and need no null check of their own.
  if (!labels) throw std::logic_error("uiLocalizationsOf: no kit labels above this context");
  return *labels;
}

}  // namespace tessel
