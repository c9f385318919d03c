#include "tessel_ui/overlays/selectable.h"

#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/widgets/context_menu_controller.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/listener.h"
#include "platform/toolkit/widgets/selection_area.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "platform/toolkit/widgets/text_selection_labels.h"
#include "tessel_ui/overlays/text_field.h"
#include "tessel_ui/overlays/text_selection_menu.h"
#include "tessel_ui/theme/kit_scopes.h"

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
    if (plain != controller_->text()) controller_->setValue({plain, tk::TextSelection{-1, -1}});
  }
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    auto f = tk::mk<TextField>(controller_.get());
    f->focusNode = focus_.get();
    f->style = DefaultTextStyleScope::of(ctx).merge(view().style);
    f->readOnly = true;
    f->showCursor = false;
    f->maxLines = std::nullopt;
    f->textAlign = view().textAlign;
    // The span's own styles and links are drawn; its plain text is the controller's.
    f->span = view().textSpan;
    f->autofillHints = std::nullopt;
    return f;
  }

 private:
  std::unique_ptr<tk::TextEditingController> controller_;
  std::unique_ptr<tk::FocusNode> focus_;
};

}  // namespace

std::unique_ptr<tk::StateBase> SelectableText::createState() const { return std::make_unique<SelectableTextState>(); }

namespace {

class SelectionAreaState : public tk::State<SelectionArea> {
 public:
  tk::ViewPtr build(tk::BuildContext&) override {
    auto area = tk::mk<tk::SelectionArea>(view().child);
    area->key = areaKey_;
    auto l = tk::mk<tk::Listener>(area);
    l->behavior = tk::HitTestBehavior::translucent;
    l->onPointerDown = [this](const tk::PointerEvent& e) {
      if (e.buttons == tk::kSecondaryButton) openMenuAt(e.position);
    };
    return l;
  }

 private:
  void openMenuAt(tk::Offset global) {
    tk::SelectionAreaState* area = areaKey_->currentState();
    if (!area || !mounted()) return;
    using T = tk::ContextMenuItem::Type;
    const tk::TextSelectionLabels& labels = tk::TextSelectionLabels::of(context());
    std::vector<tk::ContextMenuItem> items;
    if (!area->selectedText().isEmpty())
      items.push_back({T::copy, labels.copy, [this] {
                         if (auto* a = areaKey_->currentState()) a->copy();
                         menu_.remove();
                       }});
    items.push_back({T::selectAll, labels.selectAll, [this] {
                       if (auto* a = areaKey_->currentState()) a->selectAll();
                       menu_.remove();
                     }});
    menu_.show(context(), [global, items](tk::BuildContext&) { return tk::mk<TextSelectionMenu>(global, std::nullopt, items); });
  }
  std::shared_ptr<tk::GlobalKey<tk::SelectionAreaState>> areaKey_ = tk::globalKey<tk::SelectionAreaState>("selection area");
  tk::ContextMenuController menu_;
};

}  // namespace

std::unique_ptr<tk::StateBase> SelectionArea::createState() const { return std::make_unique<SelectionAreaState>(); }

}  // namespace tessel
