/*
 * Lays out a form as an error banner and sections in one list, with a save action whose place
 * depends on saveInBar. The page holds no state of its own: busy flag, error text and handlers are
 * fields that take effect when the owner builds a new page. The batch section likewise receives
 * its counts ready made, as two numbers that BatchSection takes from a typed preview.
 */
#include "verdane/features/form/form_page.h"
#include "verdane/features/form/quick_edit.h"

#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/controls/list.h"
#include "tessel_ui/overlays/text_field.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "verdane/features/form/form_glyphs.h"
#include "verdane/l10n/l10n.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/error_banner.h"
#include "verdane/widgets/preview_choice.h"

namespace ks::features {

namespace ctxx = tessel::BuildContextExtension;

tk::ViewPtr FormPage::build(tk::BuildContext& ctx) const {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  tk::Views items{tk::mk<widgets::ErrorBanner>(errorText)};
  items.insert(items.end(), children.begin(), children.end());
  auto column = tk::mk<tk::Column>(items);
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  column->mainAxisSize = tk::MainAxisSize::min;
  // The insets are padding inside the list, so they scroll with the content; 20 is added to the
  // bottom inset.
  auto list = tk::ListView::children(
      {tk::mk<tk::Padding>(widgets::pageInsets(ctx, ctxx::sectionsTopPadding(ctx), ctxx::bottomInset(ctx) + 20), column)});
  list->shrinkWrap = true;
  auto page = ui::baseScaffold(title, list);
  page->actions = actions;
  // Returns before the confirmation is set, so isSaving and saveTooltip have no effect in this
  // mode. Appending after the caller's actions were assigned puts the save last.
  if (saveInBar) {
    // The custom-profile editors' bar save: never busy; their save ignores a press while one runs.
    page->actions.push_back(customSaveAction(ctx, onSave));
    return page;
  }
  tessel::IconButtonData save;
  save.glyph = FormGlyphs::check();
  save.tooltip = saveTooltip.value_or(l.save());
  save.isLoading = isSaving;
  if (!isSaving) save.onPressed = onSave;
  page->confirmation = save;
  return page;
}

// The controller is captured as a plain pointer, so it must outlive the view.
tk::ViewPtr batchSectionView(tk::TextEditingController* controller, const QString& hint, std::optional<std::pair<int, int>> preview,
                             std::function<void(const QString&)> onChanged) {
  return tk::mk<tk::Builder>([controller, hint, preview, onChanged](tk::BuildContext& ctx) -> tk::ViewPtr {
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
    tessel::InputDecoration d;
    d.hintText = hint;
    // The field gives up its border and padding; the row below supplies the spacing.
    d.border = tessel::NoInputBorder();
    d.isCollapsed = true;
    d.contentPadding = tessel::EdgeInsetsDirectional::all(0);
    auto field = tk::mk<tessel::TextField>(controller);
    field->decoration = d;
    field->keyboardType = tk::TextInputType::multiline;
    field->textInputAction = tk::TextInputAction::newline;
    field->minLines = 4;
    field->maxLines = std::nullopt;
    field->textAlign = tk::TextAlign::start;
    field->onChanged = onChanged;
    const tessel::ListInsets insets = ctxx::listInsets(ctx);
    auto row = tk::mk<tessel::DecorationListItem>(field);
    row->padding = tk::EdgeInsets::only(insets.item, 12, insets.item, 12);
    row->separated = false;
    std::optional<QString> footer;
    // The text is read at build time, so the footer follows typing only when the section is
    // rebuilt. A preview of (3, 1) passes 3 and 1 to the tip; a text of blanks and newlines gives
    // no footer.
    if (preview && !controller->text().trimmed().isEmpty()) footer = l.batchPreviewTip(preview->first, preview->second);
    return widgets::generateSection({row}, std::nullopt, false, footer, true);
  });
}

}  // namespace ks::features
