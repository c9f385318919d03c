/*
 * Shows selectable text as a read-only text field whose controller and focus node live in the
 * state, so a selection survives rebuilds; the selection area just wraps its child in the
 * toolkit's own.
 */
#include "tessel_ui/selectable.h"

#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/selection_area.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/kit_scopes.h"
#include "tessel_ui/text_field.h"

namespace tessel {

namespace {

class SelectableTextState : public tk::State<SelectableText> {
 public:
  void initState() override {
    controller_ = std::make_unique<tk::TextEditingController>(view().plainText());
    controller_->setSelection(tk::TextSelection{-1, -1});
    focus_ = std::make_unique<tk::FocusNode>("SelectableText");
    focus_->skipTraversal = true;
  }
  void didUpdateView(const tk::View&) override {
    const QString plain = view().plainText();
    // Equal text is left alone, so a rebuild that only changes the style keeps the selection. New
    // text clears it, because old offsets such as 8 to 12 would lie outside a 5-character string.
    if (plain != controller_->text()) controller_->setValue({plain, tk::TextSelection{-1, -1}});
  }
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    auto f = tk::mk<TextField>(controller_.get());
    f->focusNode = focus_.get();
    f->style = DefaultTextStyleScope::of(ctx).merge(view().style);
    f->readOnly = true;
    f->maxLines = std::nullopt;
    f->autofillHints = std::nullopt;
    return f;
  }

 private:
  std::unique_ptr<tk::TextEditingController> controller_;
  std::unique_ptr<tk::FocusNode> focus_;
};

}  // namespace

std::unique_ptr<tk::StateBase> SelectableText::createState() const { return std::make_unique<SelectableTextState>(); }

tk::ViewPtr SelectionArea::build(tk::BuildContext&) const { return tk::mk<tk::SelectionArea>(child); }

}  // namespace tessel
