// The editor page's state: options, loading behind the entrance, save, leave and the app bar.
#include "hostlink/platform.h"
#include "platform/base/logger.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/services/key_event.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/pop_scope.h"
#include "platform/toolkit/widgets/routes.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "scrivane/controller/controller.h"
#include "scrivane/controller/document.h"
#include "scrivane/undo.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/overlays/text_field.h"
#include "tessel_ui/shell/route_motion.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/pages/editor/editor_glyphs.h"
#include "verdane/pages/editor/editor_page.h"
#include "verdane/providers/state_global.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/app_context.h"

namespace ks::pages {

using scrivane::ScrivaneController;
using scrivane::ScrivaneDocument;

namespace {

// What the app bar needs to know about the editing state. The comparison lets syncBarState drop
// notifications that change none of the flags, so the page does not rebuild on each keystroke.
// currentBarState fills the fields by position, so their order here must match the order there.
struct BarState {
  bool canRedo = false, canUndo = false, dirty = false;
  bool operator==(const BarState&) const = default;
};

// Edits a copy of the current settings and hands the whole new value to the notifier, so the
// current value is not changed in place. Without a container nothing happens.
void updateAppSetting(sc::Container* c, const std::function<void(AppSettingProps&)>& edit) {
  if (!c) return;
  c->notifier(appSettingProvider)->update([&](const AppSettingProps& current) {
    AppSettingProps next = current;
    edit(next);
    return next;
  });
}

}  // namespace

// State of one editor page. A document arrives through runOpen and reaches the view in
// showDocument, either at once or out of pending_ when the route has settled. Loading, saving,
// leaving and the initial edit are coroutines that come back to this object after a suspension, so
// each holds a weak copy of alive_ and tests it before touching a member.
class EditorPageState : public tk::State<EditorPage> {
 public:
  ~EditorPageState() override { *alive_ = false; }

  void initState() override {
    // An explicit readOnly wins; without one the page is read-only exactly when it has no onSave.
    readOnly_ = view().readOnly.value_or(!view().onSave);
    undo_ = std::make_unique<scrivane::UndoRedoController>();
    undoToken_ = undo_->addListener([this] { syncBarState(); });
    title_ = std::make_unique<tk::TextEditingController>(view().title);
    titleToken_ = title_->addListener([this] { syncBarState(); });
  }

  void didChangeDependencies() override {
    // Dependencies can change again during the page's life, and a second pass would start another
    // load.
    if (started_) return;
    started_ = true;
    // The watch starts before the load because runOpen asks it whether to show a finished document
    // or to park it.
    settle_.start(context(), [this] { didSettleRoute(); });
    if (!hostlink::editorNativeReady()()) return;
    DocumentLoader loader = loaderFor(view());
    if (loader) open(std::move(loader));
  }

  void didUpdateView(const tk::View& oldView) override {
    const auto& old = static_cast<const EditorPage&>(oldView);
    // Only a page given plain text reopens, and only when that text differs. A page with a loader
    // keeps what it loaded, and text that becomes absent leaves the current document in place.
    if (!view().loader && view().text && view().text != old.text && hostlink::editorNativeReady()()) open(loaderFor(view()));
  }

  void dispose() override {
    *alive_ = false;
    // Listeners come off before the objects they listen to are disposed, so tearing those down
    // cannot call back into syncBarState.
    if (auto* c = controller()) c->removeListener(controllerToken_);
    undo_->removeListener(undoToken_);
    title_->removeListener(titleToken_);
    undo_->dispose();
    title_->dispose();
    if (document_) document_->dispose();
    // Set only when a document was loaded and the entrance had not ended yet. didSettleRoute
    // empties pending_ as it hands the document over, so the same document is not disposed through
    // both members.
    if (pending_) pending_->dispose();
  }

  tk::ViewPtr build(tk::BuildContext& ctx) override;

 private:
  static DocumentLoader loaderFor(const EditorPage& v) {
    if (v.loader) return v.loader;
    if (!v.text) return {};
    QString text = *v.text;
    // The coroutine reads text out of this closure, so the loader object has to live until its
    // task ends. runOpen sees to that by keeping a copy inside guarded, a local of its own frame.
    return [text]() -> QCoro::Task<DocumentPtr> {
      std::unique_ptr<ScrivaneDocument> d = co_await ScrivaneDocument::fromText(text);
      co_return DocumentPtr(std::move(d));
    };
  }

  EditorViewState* editor() const { return editorKey_->currentState(); }
  // The raw pointer is for use within one synchronous step. Code that suspends must keep a weak
  // reference and look the controller up again, as applyEdit does.
  ScrivaneController* controller() const {
    EditorViewState* e = editor();
    return e ? e->controller().get() : nullptr;
  }
  bool isDirty() const {
    ScrivaneController* c = controller();
    // Without a controller there is no content to save, so even an edited title does not count as
    // a change.
    if (!c) return false;
    if (c->isModified()) return true;
    return title_->text() != view().title;
  }
  BarState currentBarState() const {
    ScrivaneController* c = controller();
    // Text still being composed counts as undoable even when the undo history is empty.
    return {undo_->canRedo(), undo_->canUndo() || (c && c->composition().has_value()), isDirty()};
  }
  void syncBarState() {
    if (!mounted()) return;
    BarState now = currentBarState();
    if (now == bar_) return;
    setState([&] { bar_ = now; });
  }
  void commitComposing() {
    if (auto* c = controller()) c->commitComposition();
  }

  void open(DocumentLoader loader) { rt::spawn(runOpen(std::move(loader)), QStringLiteral("editor open")); }

  QCoro::Task<> runOpen(DocumentLoader loader) {
    // Each open takes the next number, and only the latest may deliver. If open 1 is still loading
    // when open 2 starts, openGeneration_ is 2, so open 1 finds 1 != 2 on return and disposes its
    // document.
    const int generation = ++openGeneration_;
    std::weak_ptr<bool> alive = alive_;
    sc::Container* container = tk::ProviderScope::containerOf(context());
    GlobalState* global = nullptr;
    // A provider that throws on reading leaves global null, and the load then takes the direct
    // path below.
    try {
      if (container) global = container->read(globalStateProvider);
    } catch (...) {
    }
    // A failure after the page has left is swallowed: nobody is there to read it.
    std::function<QCoro::Task<DocumentPtr>()> guarded = [loader, alive]() -> QCoro::Task<DocumentPtr> {
      try {
        auto t = loader();
        co_return co_await t;
      } catch (...) {
        if (alive.expired()) co_return DocumentPtr();
        throw;
      }
    };
    DocumentPtr document;
    if (global) {
      RunOptions options;
      options.silence = false;
      auto run = global->safeRun<DocumentPtr>(guarded, options);
      std::optional<DocumentPtr> result = co_await run;
      // No result leaves document null, which closes the page further down.
      if (result) document = *result;
    } else {
      try {
        auto t = guarded();
        document = co_await t;
      } catch (const std::exception& e) {
        ks::commonPrint().log(QStringLiteral("editor: ") + QString::fromUtf8(e.what()), LogLevel::warning);
      }
    }
    // The order matters: mounted() and openGeneration_ belong to this object and may be read only
    // once alive is known not to have expired. Nobody else owns the dropped document yet, so it is
    // disposed here.
    if (alive.expired() || !mounted() || generation != openGeneration_) {
      if (document) document->dispose();
      co_return;
    }
    // Reached only by the latest open of a live page, so a superseded load that fails does not
    // close the page.
    if (!document) {
      closeSelf();
      co_return;
    }
    if (settle_.routeSettled()) {
      showDocument(document);
      co_return;
    }
    // The entrance is still running, so the document waits for didSettleRoute. One parked earlier
    // was never shown and is released first.
    if (pending_) pending_->dispose();
    pending_ = document;
  }

  void didSettleRoute() {
    if (!mounted()) return;
    DocumentPtr d = std::exchange(pending_, nullptr);
    if (d) showDocument(d);
  }

  void showDocument(DocumentPtr document) {
    // Kept aside so that the old document is disposed only after document_ has moved to the new
    // one.
    DocumentPtr previous = document_;
    setState([&] {
      document_ = std::move(document);
      bar_ = currentBarState();
    });
    if (previous) previous->dispose();
  }

  void closeSelf() {
    tk::ModalRoute* route = tk::ModalRoute::of(context());
    tk::NavigatorState* nav = tk::Navigator::maybeOf(context());
    if (!route || !nav) return;
    // Must come before the pop: canPop then answers true even with unsaved changes, and onLeave is
    // not asked again.
    allowPop_ = true;
    // With another route on top, a pop would take that one away, so the page's own route is
    // removed from beneath it.
    if (route->isCurrent()) nav->pop();
    else nav->removeRoute(route);
  }

  void handleReady() {
    ScrivaneController* c = controller();
    if (!c) return;
    controllerToken_ = c->addListener([this] { syncBarState(); });
    syncBarState();
    // The edit starts from the controller's text, so it has to wait until the editor has a
    // controller.
    if (view().initialEdit) rt::spawn(applyEdit(), QStringLiteral("editor initial edit"));
  }

  QCoro::Task<> applyEdit();

  std::optional<EditorContent> content() const {
    EditorViewState* e = editor();
    if (!e || !e->controller()) return std::nullopt;
    return EditorContent(e->controller());
  }

  void handleSave() {
    if (!view().onSave || readOnly_ || saving_) return;
    // Committed first so that the dirty check and the content handed to onSave both include text
    // still being composed.
    commitComposing();
    if (!isDirty()) return;
    auto c = content();
    if (!c) return;
    tk::ModalRoute* route = tk::ModalRoute::of(context());
    tk::NavigatorState* nav = tk::Navigator::maybeOf(context());
    // Closes whatever lies above the page, stopping at the page's own route, so onSave starts with
    // the editor on top.
    if (route && nav && !route->isCurrent()) nav->popUntil([route](tk::Route& r) { return &r == route; });
    std::optional<QCoro::Task<>> pending = view().onSave(context(), title_->text(), *c);
    // No task means there is nothing to wait for; saving_ stays false and the page remains usable.
    if (!pending) return;
    setState([&] { saving_ = true; });
    rt::spawn(awaitSave(std::move(*pending)), QStringLiteral("editor save"));
  }

  QCoro::Task<> awaitSave(QCoro::Task<> save) {
    std::weak_ptr<bool> alive = alive_;
    try {
      co_await save;
    } catch (...) {
      // Reporting the failure is the caller's business.
    }
    // With the callbacks from wireEditorSave a good save closes the page inside the awaited task,
    // so this state may be gone by now.
    if (alive.expired() || !mounted()) co_return;
    setState([&] { saving_ = false; });
  }

  // Asked on every pointer-down of a card page, so it only looks: a composition already counts
  // as a change, and it is committed when a leave is really attempted.
  bool canPop() const {
    if (allowPop_) return true;
    return !view().onLeave || !isDirty();
  }

  void handlePopInvoked(bool didPop) {
    // Either the page has already left, or the question is already open and a second back press
    // must not ask it twice.
    if (didPop || leaving_) return;
    commitComposing();
    rt::spawn(askLeave(), QStringLiteral("editor leave"));
  }

  QCoro::Task<> askLeave() {
    auto c = content();
    if (!c || !view().onLeave) co_return;
    // Set before the wait and cleared after it, so a declined leave can be asked again later.
    leaving_ = true;
    std::weak_ptr<bool> alive = alive_;
    bool leave = false;
    try {
      auto asked = view().onLeave(context(), title_->text(), *c);
      leave = co_await asked;
    } catch (...) {
      // A question that fails counts as staying, which keeps the changes.
      leave = false;
    }
    if (alive.expired() || !mounted()) co_return;
    leaving_ = false;
    if (leave) closeSelf();
  }

  void handleSearch(bool replace) {
    if (EditorViewState* e = editor()) e->search(replace);
  }

  tk::KeyEventResult handleKey(const tk::KeyEvent& e) {
    // Combinations with Alt pass on untouched. Shift is not looked at, so Ctrl+Shift+S saves as
    // well.
    if (!e.isDownOrRepeat() || !e.ctrl() || e.alt()) return tk::KeyEventResult::ignored;
    if (e.key == Qt::Key_S) {
      // Holding the keys down saves once; the repeats are still consumed, so they do not travel
      // further.
      if (e.type == tk::KeyEvent::Type::down) handleSave();
      return tk::KeyEventResult::handled;
    }
    if (e.key == Qt::Key_F || e.key == Qt::Key_H) {
      handleSearch(e.key == Qt::Key_H);
      return tk::KeyEventResult::handled;
    }
    return tk::KeyEventResult::ignored;
  }

  tk::ViewPtr titleField(tk::BuildContext& ctx);
  std::vector<tessel::PopupMenuItemPtr> menuItems(tk::BuildContext& ctx, const AppSettingProps& settings);

  bool readOnly_ = false;
  std::unique_ptr<scrivane::UndoRedoController> undo_;
  std::unique_ptr<tk::TextEditingController> title_;
  // The key gives this state access to the editor view's state, from which controller() and
  // content() are derived.
  std::shared_ptr<tk::GlobalKey<EditorViewState>> editorKey_ = tk::globalKey<EditorViewState>("editor view");
  DocumentPtr document_;
  DocumentPtr pending_;
  int openGeneration_ = 0;
  bool saving_ = false;
  bool allowPop_ = false;
  bool leaving_ = false;
  bool started_ = false;
  BarState bar_;
  tessel::RouteSettledWatch settle_;
  int undoToken_ = 0, titleToken_ = 0, controllerToken_ = 0;
  std::unique_ptr<tk::FocusNode> focus_ = std::make_unique<tk::FocusNode>(QStringLiteral("editor page"));
  // Declared last and therefore destroyed first, so weak copies have expired before the other
  // members go. The coroutines test that expiry, not the value of the bool.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

QCoro::Task<> EditorPageState::applyEdit() {
  EditorViewState* e = editor();
  if (!e || !e->controller()) co_return;
  // Weak, so that waiting for the new document does not keep a replaced controller alive.
  std::weak_ptr<ScrivaneController> used = e->controller();
  std::weak_ptr<bool> alive = alive_;
  const QString edited = view().initialEdit(e->controller()->text());
  auto made = ScrivaneDocument::fromText(edited);
  std::unique_ptr<ScrivaneDocument> document = co_await made;
  EditorViewState* now = alive.expired() ? nullptr : editor();
  // Applied only if the editor still has the controller whose text was edited. If another one took
  // its place during the wait, the result is dropped.
  if (now && mounted() && now->controller() && now->controller() == used.lock()) now->controller()->replaceDocument(*document);
  // This coroutine keeps ownership throughout, so the document is disposed whether or not it was
  // applied.
  document->dispose();
}

tk::ViewPtr EditorPageState::titleField(tk::BuildContext& ctx) {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  tessel::InputDecoration d;
  d.hintText = l.unnamed();
  d.border = tessel::NoInputBorder();
  d.isCollapsed = true;
  d.contentPadding = tessel::EdgeInsetsDirectional::all(0);
  d.counterText = QString();
  // Built where it is placed, so the ambient style it keeps is the bar's title style.
  return tk::mk<tk::Builder>([this, d](tk::BuildContext& placed) -> tk::ViewPtr {
    auto field = tk::mk<tessel::TextField>(title_.get());
    field->decoration = d;
    field->maxLength = EditorPage::kTitleMaxLength;
    field->maxLines = 1;
    // A fixed title takes no focus; it keeps the ambient style, so it reads as the page's title.
    field->enabled = view().titleEditable;
    field->style = tk::DefaultTextStyle::of(placed).style;
    return field;
  });
}

std::vector<tessel::PopupMenuItemPtr> EditorPageState::menuItems(tk::BuildContext& ctx, const AppSettingProps& settings) {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  sc::Container* container = tk::ProviderScope::containerOf(ctx);
  scrivane::UndoRedoController* undo = undo_.get();
  std::vector<tessel::PopupMenuItemPtr> items;
  auto undoItem = std::make_shared<tessel::PopupMenuItem>();
  undoItem->label = l.undo();
  // An entry that cannot act gets no onTap. The callbacks here capture the undo controller itself,
  // not this state.
  if (bar_.canUndo) undoItem->onTap = [undo] { undo->undo(); };
  items.push_back(undoItem);
  auto redoItem = std::make_shared<tessel::PopupMenuItem>();
  redoItem->label = l.redo();
  if (bar_.canRedo) redoItem->onTap = [undo] { undo->redo(); };
  items.push_back(redoItem);
  auto size = std::make_shared<tessel::PopupMenuItem>();
  size->label = l.fontSize();
  for (auto [value, label] : {std::pair{EditorFontSize::standard, l.standard()}, std::pair{EditorFontSize::large, l.large()},
                              std::pair{EditorFontSize::extraLarge, l.extraLarge()}}) {
    auto choice = std::make_shared<tessel::PopupMenuItem>();
    choice->label = label;
    choice->checked = settings.editorFontSize == value;
    choice->onTap = [container, value] { updateAppSetting(container, [value](AppSettingProps& p) { p.editorFontSize = value; }); };
    size->children.push_back(choice);
  }
  items.push_back(size);
  auto wrap = std::make_shared<tessel::PopupMenuItem>();
  wrap->label = l.lineWrap();
  wrap->checked = settings.editorLineWrap;
  // Flips the value found at the time of the tap, not the one this menu was built with.
  wrap->onTap = [container] { updateAppSetting(container, [](AppSettingProps& p) { p.editorLineWrap = !p.editorLineWrap; }); };
  items.push_back(wrap);
  return items;
}

tk::ViewPtr EditorPageState::build(tk::BuildContext&) {
  return tk::mk<tk::Consumer>([this](tk::BuildContext& ctx, tk::WatchRef& ref) -> tk::ViewPtr {
    const AppSettingProps settings = ref.watch(appSettingProvider);
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
    auto editorView = tk::mk<EditorView>(document_, view().language, view().schema);
    editorView->readOnly = readOnly_;
    editorView->undoController = undo_.get();
    editorView->onReady = [this] { handleReady(); };
    tk::ViewPtr body = tk::mk<tk::IgnorePointer>(tk::keyed(editorKey_, editorView), saving_);

    auto page = ui::baseScaffold(QString(), body);
    page->titleWidget = titleField(ctx);
    tessel::IconButtonData search;
    search.glyph = ui::searchGlyph();
    search.tooltip = l.search();
    if (document_) search.onPressed = [this] { handleSearch(false); };
    page->actions = {search};
    page->menuItems = menuItems(ctx, settings);
    if (view().onSave) {
      tessel::IconButtonData save;
      save.glyph = EditorGlyphs::check();
      save.tooltip = l.save();
      save.isLoading = saving_;
      // The button has no action without changes or during a save. The Ctrl+S path skips this
      // test, so handleSave checks for itself.
      if (bar_.dirty && !saving_) save.onPressed = [this] { handleSave(); };
      page->confirmation = save;
    }
    auto focus = tk::mk<tk::Focus>(page, focus_.get());
    focus->autofocus = true;
    focus->onKeyEvent = [this](tk::FocusNode&, const tk::KeyEvent& e) { return handleKey(e); };
    // Passed as a callback, so the answer reflects the changes at the moment of asking rather than
    // at the last build.
    return tk::mk<tk::PopScope>(focus, [this] { return canPop(); }, [this](bool didPop) { handlePopInvoked(didPop); });
  });
}

std::unique_ptr<tk::StateBase> EditorPage::createState() const { return std::make_unique<EditorPageState>(); }

}  // namespace ks::pages
