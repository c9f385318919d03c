// The editor view's life cycle, its build and its overlays (scrollbar indicator, context menu,
// completion layer).
#include "scrivane/code_area/editor_view.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/mouse_region.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/scrollbar.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/two_axis_scrollable.h"
#include "scrivane/find.h"

namespace scrivane {

// Derives the gutter's colours from the theme's root style. Without a theme root the defaults of
// GutterStyle stay in force.
GutterStylePtr gutterStyleFor(const EditorThemePtr& theme, const std::optional<tk::TextStyle>& lineNumberStyle) {
  auto s = std::make_shared<GutterStyle>();
  if (std::optional<tk::TextStyle> root = themeRoot(theme)) {
    s->backgroundColor = root->backgroundColor;
    s->foldIconColor = root->color;
  }
  s->lineNumberStyle = lineNumberStyle;
  return s;
}

std::unique_ptr<tk::StateBase> Scrivane::createState() const { return std::make_unique<ScrivaneState>(); }

ScrivaneState::ScrivaneState() = default;
ScrivaneState::~ScrivaneState() { *alive_ = false; }

// Life cycle -------------------------------------------------------------------------------

void ScrivaneState::initState() {
  focusNode_ = std::make_unique<tk::FocusNode>(QStringLiteral("scrivane"));
  vscroll_ = view().verticalScrollController;
  // vscroll_ is the pointer used everywhere else and is never null after this; ownVscroll_ is
  // filled only when the view brings no controller and a private one is needed.
  if (!vscroll_) {
    ownVscroll_ = std::make_unique<tk::ScrollController>();
    vscroll_ = ownVscroll_.get();
  }
  resolveStyles(nullptr);
  // Both animations must exist before the listeners below are added, because those reach
  // resetCursorBlink, which uses caretBlink_.
  caretBlink_ = std::make_unique<tk::AnimationController>(this, tk::ms(500));
  lineHighlight_ = std::make_unique<tk::AnimationController>(this, tk::ms(800));
  focusListener_ = focusNode_->addListener([this] {
    handleFocusChange();
    resetCursorBlink();
  });
  fieldGlobalKey_ = tk::globalKey<>(QStringLiteral("code field"));
  overlayStackKey_ = tk::globalKey<>(QStringLiteral("code area"));
  attachController();
  scrollbarListener_ = vscroll_->addListener([this] { updateScrollbarLineNumberIndicator(); });
  // Callbacks that may run after this state is gone carry a weak pointer to alive_ and test it
  // before they touch any member.
  std::weak_ptr<bool> alive = alive_;
  // The render object does not exist until the first frame is built, so the first line number is
  // computed after it.
  tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
    if (!alive.expired() && mounted()) updateScrollbarLineNumberIndicator();
  });
}

void ScrivaneState::didChangeDependencies() {
  TickerProviderState<Scrivane>::didChangeDependencies();
  // An on-screen keyboard that opens while focused brings the caret into view after the frame.
  auto* media = context().dependOn<tk::MediaQuery>(tk::Aspect(int64_t(tk::MediaAspect::viewInsets)));
  // Only a growing inset matters: 0 to 300 schedules the scroll, 300 to 0 is merely recorded. The
  // scroll waits for the end of the frame, when the field has been laid out in the reduced space.
  double inset = media ? media->data.viewInsets.bottom : 0;
  double previous = std::exchange(lastBottomInset_, inset);
  if (inset > previous && focusNode_->hasFocus()) {
    std::weak_ptr<bool> alive = alive_;
    tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
      if (alive.expired()) return;
      if (CodeFieldRenderer* r = renderer(); r && r->attached()) r->ensureCaretVisible();
    });
  }
}

// Rebuilds a style only when its inputs differ from the old view's, so an unrelated update hands
// the field the same objects. A null `old` forces both, as initState needs.
void ScrivaneState::resolveStyles(const Scrivane* old) {
  const Scrivane& v = view();
  if (!old || old->editorTheme != v.editorTheme || old->gutterTextStyle != v.gutterTextStyle)
    gutterStyle_ = gutterStyleFor(v.editorTheme, v.gutterTextStyle);
  if (!old || old->selectionStyle != v.selectionStyle)
    selectionStyle_ = v.selectionStyle ? v.selectionStyle : std::make_shared<CodeSelectionStyle>();
}

void ScrivaneState::didUpdateView(const tk::View& oldView) {
  const auto& old = static_cast<const Scrivane&>(oldView);
  const Scrivane& v = view();
  resolveStyles(&old);
  if (v.controller == old.controller) {
    findController_ = v.findController;
    if (v.undoController != old.undoController) {
      // Must come before the attach, because it compares the controller's undo controller with
      // undoController_, which still holds the old one.
      detachUndoController();
      attachUndoController();
    }
  } else {
    // Detaching works on controller_, which attachController then overwrites, so the order cannot
    // be swapped. It also closes the input connection, which is why one is opened again below.
    detachController();
    attachController();
    fieldGlobalKey_ = tk::globalKey<>(QStringLiteral("code field"));  // a new render object
    openImeConnection();
  }
  // A changed controller has these values from attachController already; this is for the one that
  // stayed.
  controller_->useSpaces = v.useSpaces;
  controller_->tabSize = v.tabSize;
  // A focused editor that becomes editable gets its input connection at once, without waiting for
  // a new focus change.
  if (v.readOnly != old.readOnly) {
    controller_->readOnly = v.readOnly;
    resetCursorBlink();
    if (v.readOnly)
      closeImeConnection();
    else
      openImeConnection();
  }
}

// The order matters: listeners go before the things they use, so no late focus change reaches a
// disposed animation. The controller is detached while the focus node still exists, since
// isControllerView compares against it.
void ScrivaneState::dispose() {
  vscroll_->removeListener(scrollbarListener_);
  detachController();
  focusNode_->removeListener(focusListener_);
  caretBlink_->dispose();
  lineHighlight_->dispose();
  focusNode_->dispose();
}

// False once the controller names another focus node, which tells this state that the controller
// is no longer its own.
bool ScrivaneState::isControllerView() const {
  return controller_ && controller_->focusNode() == focusNode_.get();
}

// Takes the controller from the current view and brings it in line with the view's settings. An
// earlier controller must have been detached before, because its listener handle is overwritten
// here.
void ScrivaneState::attachController() {
  const Scrivane& v = view();
  controller_ = v.controller;
  controller_->attachView(this);
  controller_->readOnly = v.readOnly;
  controller_->tabSize = v.tabSize;
  controller_->useSpaces = v.useSpaces;
  // An edit or caret move restarts the blink and can change the line shown beside the scrollbar.
  controllerListener_ = controller_->addListener([this] {
    resetCursorBlink();
    updateScrollbarLineNumberIndicator();
  });
  findController_ = v.findController;
  attachUndoController();
}

void ScrivaneState::attachUndoController() {
  undoController_ = view().undoController;
  controller_->setUndoController(undoController_);
}

void ScrivaneState::detachUndoController() {
  // Clears only what this state itself has set, so an undo controller that another view has put in
  // place is left alone.
  if (isControllerView() && controller_->undoController() == undoController_) controller_->setUndoController(nullptr);
}

// The listener goes first, so closing the connection cannot call back into this state. detachView
// comes last, because detachUndoController needs the controller to name this view's focus node
// still.
void ScrivaneState::detachController() {
  if (!controller_) return;
  controller_->removeListener(controllerListener_);
  closeImeConnection();
  detachUndoController();
  controller_->detachView(this);
}

// Reads of the render object ---------------------------------------------------------------

CodeFieldRenderer* ScrivaneState::renderer() const {
  // Null before the first build, and again after didUpdateView replaces the key until the new
  // field is built, so every caller has to check.
  return fieldGlobalKey_ ? dynamic_cast<CodeFieldRenderer*>(fieldGlobalKey_->currentRenderObject()) : nullptr;
}

std::optional<tk::Offset> ScrivaneState::caretOffset() const {
  CodeFieldRenderer* r = renderer();
  if (!r) return std::nullopt;
  return r->caretOffset();
}

std::optional<int> ScrivaneState::textOffsetAt(tk::Offset fieldPosition) const {
  CodeFieldRenderer* r = renderer();
  if (!r) return std::nullopt;
  return int(r->textOffsetAt(fieldPosition));
}

void ScrivaneState::scrollToLine(int line) {
  if (CodeFieldRenderer* r = renderer()) r->scrollToLine(line);
}

// Publishes the line for the current scroll offset to the notifier that buildCodeArea hands to the
// scrollbar builder. Without an attached scroll position the offset counts as 0.
void ScrivaneState::updateScrollbarLineNumberIndicator() {
  CodeFieldRenderer* r = renderer();
  if (!r) return;
  double y = vscroll_->hasClients() ? vscroll_->offset() : 0;
  scrollbarLineNumber_.setValue(int(r->scrollbarLineNumberAt(y)));
}

// Turns a request from the field into one for the view's callback. It is dropped unless the
// overlay stack is attached, the field exists and a callback is set.
void ScrivaneState::handleContextMenuRequest(tk::Offset local) {
  auto* stack = overlayStackKey_ ? dynamic_cast<tk::RenderBox*>(overlayStackKey_->currentRenderObject()) : nullptr;
  CodeFieldRenderer* field = renderer();
  if (!stack || !stack->attached() || !field || !view().onContextMenu) return;
  ScrivaneContextMenuRequest request;
  request.position = field->localToGlobal(local);
  request.readOnly = view().readOnly;
  ScrivaneController* c = controller_;
  // The menu may stay open while the text changes, so selection and length are functions that read
  // the controller when called. The controller has to outlive the request.
  request.selection = [c] { return c->selection(); };
  request.length = [c] { return c->length(); };
  std::weak_ptr<bool> alive = alive_;
  request.visibleSelectionRect = [this, alive]() -> std::optional<tk::Rect> {
    // Uses this state and not just the controller, hence the extra test; a field that is gone
    // gives no rectangle.
    if (alive.expired() || !renderer()) return std::nullopt;
    return renderer()->visibleSelectionRect();
  };
  request.copy = c->command(EditingCommand::copy);
  request.cut = c->command(EditingCommand::cut);
  request.paste = c->command(EditingCommand::paste);
  request.selectAll = [c] { c->selectAll(); };
  view().onContextMenu(context(), request);
}

// Build ------------------------------------------------------------------------------------

CodeFieldConfig ScrivaneState::fieldConfig() const {
  // Gathers view settings and this state's own objects for the field. Most of the pointers refer
  // to members of this state, so the field must not be used after it.
  const Scrivane& v = view();
  CodeFieldConfig c;
  c.controller = controller_;
  c.editorTheme = v.editorTheme;
  c.language = v.language;
  c.highlighterFactory = v.highlighterFactory;
  c.innerPadding = v.innerPadding;
  c.verticalController = vscroll_;
  // The method is const but the field needs mutable objects, so the casts here and below lift the
  // const of members that are not const themselves.
  c.horizontalController = const_cast<tk::ScrollController*>(&hscroll_);
  c.focusNode = focusNode_.get();
  c.readOnly = v.readOnly;
  c.lineWrap = v.lineWrap;
  c.caretBlink = caretBlink_.get();
  c.lineHighlight = lineHighlight_.get();
  c.textStyle = v.textStyle;
  c.gutterStyle = gutterStyle_;
  c.selectionStyle = selectionStyle_;
  c.selectionActive = const_cast<tk::ValueNotifier<bool>*>(&selectionActive_);
  // The same notifier is listened to by buildCompletionLayer, which links the caret's place in the
  // field to the popup.
  c.caretRect = const_cast<tk::ValueNotifier<std::optional<tk::Rect>>*>(&caretRect_);
  std::weak_ptr<bool> alive = alive_;
  auto* self = const_cast<ScrivaneState*>(this);
  c.onContextMenu = [self, alive](tk::Offset local) {
    if (!alive.expired()) self->handleContextMenuRequest(local);
  };
  return c;
}

// Builds from the inside out: the field, its focus and viewport, the scrollable, pointer handling,
// the scrollbars, and finally a stack with the completion layer on top.
tk::ViewPtr ScrivaneState::buildCodeArea(tk::BuildContext& ctx) {
  const Scrivane& v = view();
  CodeFieldConfig config = fieldConfig();
  bool wrap = v.lineWrap;
  tk::FocusNode* node = focusNode_.get();
  // The global key lets renderer() find the field and keeps its render object across rebuilds,
  // until didUpdateView issues a new key.
  auto field = tk::keyed(fieldGlobalKey_, tk::mk<CodeField>(config));
  auto scrollable = tk::mk<tk::TwoAxisScrollable>(
      [field, wrap, node, this](tk::BuildContext&, tk::ScrollPosition* vp, tk::ScrollPosition* hp) -> tk::ViewPtr {
        auto focus = tk::mk<tk::Focus>(field, node);
        focus->onKeyEvent = [this](tk::FocusNode&, const tk::KeyEvent& e) { return handleKeyEvent(e); };
        return tk::mk<CodeViewport>(vp, hp, wrap, focus);
      });
  scrollable->verticalController = vscroll_;
  scrollable->horizontalController = &hscroll_;
  scrollable->physics = tk::clampingPhysics();
  auto region = tk::mk<tk::MouseRegion>(scrollable);
  // Regions behind the editor still notice the pointer.
  region->opaque = false;
  // setState is needed because the horizontal scrollbar's visibility is read from pointerInside_
  // during the build.
  region->onEnter = [this](const tk::PointerEvent&) { setState([this] { pointerInside_ = true; }); };
  region->onExit = [this](const tk::PointerEvent&) { setState([this] { pointerInside_ = false; }); };
  auto tap = tk::mk<tk::GestureDetector>(region);
  tap->onTap = [node] { node->requestFocus(); };
  auto hbar = tk::mk<tk::RawScrollbar>(&hscroll_, tap);
  hbar->thumbVisibility = pointerInside_;
  hbar->fadeDelayMs = 600;
  hbar->fadeDurationMs = 300;
  hbar->minThumbLength = 18;
  tk::ViewPtr bottom = hbar;
  // The builder wraps the area that already has its horizontal bar. Without a builder no vertical
  // scrollbar is added here.
  if (v.verticalScrollbarBuilder) bottom = v.verticalScrollbarBuilder(ctx, {vscroll_, &scrollbarLineNumber_}, hbar);
  // Later children paint above earlier ones, so the popup covers the code. The key also serves
  // handleContextMenuRequest as proof that the overlay is in the tree.
  auto stack = tk::keyed(overlayStackKey_, tk::mk<tk::Stack>(tk::Views{bottom, buildCompletionLayer(ctx)}));
  stack->fit = tk::StackFit::expand;
  // The popup is a child of this stack, so whatever reaches past the editor's edge is cut off.
  stack->clip = tk::Clip::hardEdge;
  return stack;
}

tk::ViewPtr ScrivaneState::buildCompletionLayer(tk::BuildContext&) {
  ScrivaneController* c = controller_;
  // Three nested builders listen to the caret, the list and the selected index. Moving the
  // selection therefore rebuilds only the innermost one, while a moved caret rebuilds them all.
  return tk::mk<tk::ListenableBuilder>(&caretRect_, [this, c](tk::BuildContext& ctx, const tk::ViewPtr&) -> tk::ViewPtr {
    std::optional<tk::Rect> caret = caretRect_.value();
    if (!caret || !view().suggestionPopupBuilder) return tk::SizedBox::shrink();
    return tk::mk<tk::ListenableBuilder>(&c->suggestionsNotifier(), [this, c, caret](tk::BuildContext& ctx2, const tk::ViewPtr&) -> tk::ViewPtr {
      const auto& list = c->suggestions();
      if (!list || list->isEmpty()) return tk::SizedBox::shrink();
      return tk::mk<tk::ListenableBuilder>(&c->selectedSuggestionNotifier(), [this, c, caret](tk::BuildContext& ctx3, const tk::ViewPtr&) {
        ScrivaneSuggestionDetails d;
        // The innermost builder can run on its own when the index changes, so it does not rely on
        // the list tested outside still being there.
        d.suggestions = c->suggestions().value_or(QList<ScrivaneSuggestion>{});
        d.selectedIndex = c->selectedSuggestion();
        d.accept = [c](std::optional<int> index) { c->acceptSuggestion(index); };
        d.caretRect = *caret;
        return view().suggestionPopupBuilder(ctx3, d);
      });
    });
  });
}

tk::ViewPtr ScrivaneState::build(tk::BuildContext& ctx) {
  const Scrivane& v = view();
  tk::Views column;
  if (findController_ && v.findPanelBuilder) {
    FindController* fc = findController_;
    // Listening to the find controller lets the panel open and close without rebuilding the code
    // area; while inactive it takes up no space.
    column.push_back(tk::mk<tk::ListenableBuilder>(fc, [this, fc](tk::BuildContext& c, const tk::ViewPtr&) -> tk::ViewPtr {
      if (!fc->isActive()) return tk::SizedBox::shrink();
      return view().findPanelBuilder(c, *fc);
    }));
  }
  // Gives the code area the height the panel leaves over. The viewport makes itself as large as it
  // is allowed to, so it needs this bound inside a column.
  column.push_back(tk::Expanded(buildCodeArea(ctx)));
  return tk::mk<tk::Column>(column);
}

}  // namespace scrivane
