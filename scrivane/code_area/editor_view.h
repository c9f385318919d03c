#pragma once
// The code-editor view: shows a controller's document through the code field and wires it to
// focus, both scroll axes, the keyboard, the find panel, the completion popup and the page's
// context menu and scrollbar.
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "scrivane/code_area/code_field.h"
#include "scrivane/controller/controller.h"
#include "scrivane/styling.h"
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tk {
class AnimationController;
struct KeyEvent;
}  // namespace tk

namespace scrivane {

class FindController;

// What the page's scrollbar builder gets: the vertical controller and the line number to show.
struct ScrivaneScrollbarDetails {
  tk::ScrollController* verticalController = nullptr;
  tk::ValueNotifier<int>* lineNumber = nullptr;
};

// A secondary press on the code: where (global), and live readers and actions of the controller.
struct ScrivaneContextMenuRequest {
  tk::Offset position;
  bool readOnly = false;
  std::function<tk::TextSelection()> selection;
  std::function<int()> length;
  std::function<std::optional<tk::Rect>()> visibleSelectionRect;
  std::function<void()> copy, cut, paste, selectAll;
  bool isAllSelected() const {
    tk::TextSelection s = selection();
    return s.start() == 0 && s.end() == length();
  }
  bool hasSelection() const {
    tk::TextSelection s = selection();
    return s.start() != s.end();
  }
  std::optional<tk::Rect> selectionRect() const { return visibleSelectionRect ? visibleSelectionRect() : std::nullopt; }
};

// The code-editor view. It owns no text: the controller, its undo history, its find controller
// and the vertical scroll controller belong to the page and outlive the view.
class Scrivane : public tk::StatefulView {
 public:
  explicit Scrivane(ScrivaneController* controller) : controller(controller) {}
  ScrivaneController* controller;
  FindController* findController = nullptr;
  UndoRedoController* undoController = nullptr;
  tk::ScrollController* verticalScrollController = nullptr;
  EditorThemePtr editorTheme;
  QString language;
  LineHighlighterFactory highlighterFactory;  // none: plain text
  tk::TextStyle textStyle;
  tk::EdgeInsets innerPadding;
  CodeSelectionStylePtr selectionStyle;  // none: selection 0x6E2195F3, caret in the text colour
  bool readOnly = false;
  bool lineWrap = false;
  std::optional<tk::TextStyle> gutterTextStyle;
  bool useSpaces = true;
  int tabSize = 2;
  std::function<tk::ViewPtr(tk::BuildContext&, FindController&)> findPanelBuilder;
  std::function<void(tk::BuildContext&, const ScrivaneContextMenuRequest&)> onContextMenu;
  std::function<tk::ViewPtr(tk::BuildContext&, const ScrivaneScrollbarDetails&, tk::ViewPtr child)> verticalScrollbarBuilder;
  std::function<tk::ViewPtr(tk::BuildContext&, const ScrivaneSuggestionDetails&)> suggestionPopupBuilder;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The gutter's looks from the theme's "root" style and the line-number style.
GutterStylePtr gutterStyleFor(const EditorThemePtr& theme, const std::optional<tk::TextStyle>& lineNumberStyle);

// The view's state: focus, the horizontal scroll, the caret blink, the field's key and the
// input connection. Its keyboard methods live in editor_keyboard.cpp.
class ScrivaneState : public tk::TickerProviderState<Scrivane>, public ScrivaneViewHost {
 public:
  ScrivaneState();
  ~ScrivaneState() override;
  void initState() override;
  void didChangeDependencies() override;
  void didUpdateView(const tk::View& old) override;
  void dispose() override;
  tk::ViewPtr build(tk::BuildContext& ctx) override;

  // ScrivaneViewHost.
  tk::FocusNode* focusNode() const override { return focusNode_.get(); }
  void resetImeConnection() override;
  std::optional<tk::Offset> caretOffset() const override;
  std::optional<int> textOffsetAt(tk::Offset fieldPosition) const override;
  bool isMounted() const override { return renderer() != nullptr; }
  void scrollToLine(int line) override;

  // The code field's render object, or none.
  CodeFieldRenderer* renderer() const;
  tk::ScrollController& horizontalController() { return hscroll_; }
  tk::ValueNotifier<int>& scrollbarLineNumber() { return scrollbarLineNumber_; }
  tk::ValueNotifier<std::optional<tk::Rect>>& caretRect() { return caretRect_; }
  tk::AnimationController& caretBlink() { return *caretBlink_; }
  const GutterStylePtr& gutterStyle() const { return gutterStyle_; }
  const CodeSelectionStylePtr& selectionStyle() const { return selectionStyle_; }

  // Keyboard (editor_keyboard.cpp).
  tk::KeyEventResult handleKeyEvent(const tk::KeyEvent& event);
  bool handleSuggestionKey(int key);
  bool handleEditingKey(int key, bool alt, bool ctrlOrMeta, bool shift);
  void scrollPage(int direction);
  void handleFocusChange();
  void resetCursorBlink();
  void openImeConnection();
  void attachImeConnection();
  void closeImeConnection();

 private:
  bool isControllerView() const;
  void attachController();
  void detachController();
  void attachUndoController();
  void detachUndoController();
  void updateScrollbarLineNumberIndicator();
  void handleContextMenuRequest(tk::Offset local);
  void resolveStyles(const Scrivane* old);
  tk::ViewPtr buildCodeArea(tk::BuildContext& ctx);
  tk::ViewPtr buildCompletionLayer(tk::BuildContext& ctx);
  CodeFieldConfig fieldConfig() const;

  ScrivaneController* controller_ = nullptr;
  std::unique_ptr<tk::FocusNode> focusNode_;
  tk::ScrollController hscroll_;
  tk::ScrollController* vscroll_ = nullptr;
  std::unique_ptr<tk::ScrollController> ownVscroll_;  // when the page gives none
  std::unique_ptr<tk::AnimationController> caretBlink_;
  std::unique_ptr<tk::AnimationController> lineHighlight_;
  CodeSelectionStylePtr selectionStyle_;
  GutterStylePtr gutterStyle_;
  tk::ValueNotifier<bool> selectionActive_{false};
  UndoRedoController* undoController_ = nullptr;
  FindController* findController_ = nullptr;
  int controllerListener_ = 0;
  int scrollbarListener_ = 0;
  int focusListener_ = 0;
  tk::ValueNotifier<std::optional<tk::Rect>> caretRect_{std::nullopt};
  tk::ValueNotifier<int> scrollbarLineNumber_{1};
  std::shared_ptr<tk::GlobalKey<>> fieldGlobalKey_;
  std::shared_ptr<tk::GlobalKey<>> overlayStackKey_;
  std::unique_ptr<tk::TextInputConnection> inputConnection_;
  bool pointerInside_ = false;
  double lastBottomInset_ = 0;
  bool hadFocus_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace scrivane
