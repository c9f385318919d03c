/*
 * Builds the editor view anew when the watched font size or line wrap, the find panel's visibility
 * or the host's own view changes, while the theme, selection style, completion source and scroll
 * controller are kept between builds. Each build also writes completion settings and a clipboard
 * callback into the controller, which the page owns. A context menu request takes another path:
 * its entries and a snapshot of the editor go into a shared OpenMenu held by the popup route, and
 * listeners close the menu once the editor departs from that snapshot. Disposing the state
 * releases those listeners before the menu is popped.
 */
#include "verdane/pages/editor/editor_host.h"

#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/routes.h"
#include "platform/toolkit/widgets/scroll_configuration.h"
#include "scrivane/code_area/editor_view.h"
#include "scrivane/find.h"
#include "scrivane/syntax_highlighter.h"
#include "tessel_ui/controls/floating_scrollbar.h"
#include "tessel_ui/controls/sheet_scroll.h"
#include "tessel_ui/overlays/caret_popup.h"
#include "tessel_ui/overlays/popup.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/theme/text_style.h"
#include "platform/toolkit/widgets/custom_single_child_layout.h"
#include "verdane/features/editor/completion_popup.h"
#include "verdane/features/editor/config_completion_source.h"
#include "verdane/features/editor/script_completion_source.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/pages/editor/find_panel.h"
#include "verdane/pages/editor/highlight_themes.h"
#include "verdane/providers/state_global.h"
#include "verdane/widgets/app_context.h"

namespace ks::pages {

namespace ctxx = tessel::BuildContextExtension;
using scrivane::ScrivaneContextMenuRequest;
using scrivane::ScrivaneController;

scrivane::ScrivaneCompletionSource editorCompletionSource(Language language, EditorSchema schema) {
  switch (language) {
    case Language::yaml: return features::configCompletionSource(schema);
    case Language::javaScript: return features::scriptCompletionSource();
    // JSON, INI, XML and plain text land here and get an empty source, the same value a read-only
    // editor is given.
    default: return {};
  }
}

QString scrollbarLineLabel(int line, int lineCount) { return QStringLiteral("%1 / %2").arg(line).arg(lineCount); }

// Each entry has its own test, so the order is fixed while the set varies. A partial selection in
// an editable text gives all four; the same selection in a read-only text gives copy and select
// all. The result can be empty: read-only, nothing selected, and the request already counting as
// all selected.
std::vector<ContextMenuEntry> contextMenuEntries(const ScrivaneContextMenuRequest& r, const AppLocalizations& l) {
  std::vector<ContextMenuEntry> out;
  const bool selected = r.hasSelection();
  if (selected && !r.readOnly) out.push_back({ContextMenuEntry::Kind::cut, l.cut()});
  if (selected) out.push_back({ContextMenuEntry::Kind::copy, l.copy()});
  if (!r.readOnly) out.push_back({ContextMenuEntry::Kind::paste, l.paste()});
  if (!r.isAllSelected()) out.push_back({ContextMenuEntry::Kind::selectAll, l.selectAll()});
  return out;
}

namespace {

// Mouse drags select text instead of scrolling.
class NoMouseDragScroll : public tk::StatelessView {
 public:
  explicit NoMouseDragScroll(tk::ViewPtr child) : child(std::move(child)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override {
    // This is a copy of the inherited behavior, so removing the mouse affects only the subtree
    // below; the other drag devices keep scrolling.
    tk::ScrollBehavior b = tk::ScrollConfiguration::of(ctx);
    b.dragDevices.erase(tk::PointerDeviceKind::mouse);
    return tk::mk<tk::ScrollConfiguration>(b, child);
  }
  tk::ViewPtr child;
};

// One open context menu: its live entries, the snapshots it closes on, and its listeners.
struct OpenMenu {
  ScrivaneController* controller = nullptr;
  ScrivaneContextMenuRequest request;
  // Notifies the menu view, which lets select all replace the entries in place without pushing a
  // new route.
  tk::ValueNotifier<std::vector<tessel::PopupMenuItemPtr>> items{{}};
  tk::TextSelection selection;
  int revision = 0;
  std::optional<scrivane::ImeComposition> composition;
  tk::FocusNode* focus = nullptr;
  bool hadFocus = false;
  bool selectingAll = false;
  bool closed = false;
  bool pageGone = false;  // the editor went: its request's actions reach nothing
  int controllerToken = 0;
  int focusToken = 0;
  std::weak_ptr<tessel::AnchoredPopupRoute> route;
  std::function<void()> refresh;  // recomputes the entries while the menu is the current route

  // Records the state the menu's entries were made for. It is taken on opening and again after
  // select all, because that command changes the selection while the menu stays open.
  void snapshot() {
    selection = controller->selection();
    revision = controller->version();
    composition = controller->composition();
  }
  // Any difference in selection, version or composition makes the entries stale. Lost focus counts
  // only if the editor had it on opening; otherwise a menu opened over an unfocused editor would
  // close at the first notification.
  bool outdated() const {
    return !(controller->selection() == selection) || controller->version() != revision || controller->composition() != composition ||
           (hadFocus && focus && !focus->hasFocus());
  }
  // Pops only when this route is on top, since pop removes whichever route is current and could
  // otherwise take away another one. A route that is gone or has no navigator leaves nothing to
  // do.
  void close() {
    auto r = route.lock();
    tk::NavigatorState* nav = r ? r->navigator() : nullptr;
    if (nav && nav->current() == r.get()) nav->pop();
  }
  // Runs at most once in effect: both the state's dispose and the settling of the route call it.
  // The closed flag makes the second call return before it touches the controller or focus node,
  // which may be gone by then.
  void unlisten() {
    if (closed) return;
    closed = true;
    controller->removeListener(controllerToken);
    if (focus) focus->removeListener(focusToken);
  }
};

}  // namespace

// State behind CodeEditor. The controllers come from the view and are only borrowed; the scroll
// controller is its own and is disposed here.
class CodeEditorState : public tk::State<CodeEditor> {
 public:
  void initState() override {
    // The current state is read first, so a find panel that is already open gets the right padding
    // in the first build.
    findActive_ = view().findController->isActive();
    findToken_ = view().findController->addListener([this] { handleFindChanged(); });
  }
  void didChangeDependencies() override {
    // Needs the context, and this hook can run again on every dependency change, so the controller
    // is made only once and the scroll position survives.
    if (!vertical_) vertical_ = tessel::sheetScrollController(context());
  }
  void didUpdateView(const tk::View& oldView) override {
    const auto& old = static_cast<const CodeEditor&>(oldView);
    if (old.findController != view().findController) {
      // The token belongs to the old controller, so it is removed there before being overwritten.
      // The explicit call afterwards picks up the new controller's state, for which no
      // notification arrives.
      old.findController->removeListener(findToken_);
      findToken_ = view().findController->addListener([this] { handleFindChanged(); });
      handleFindChanged();
    }
    // Only clears the cache; the next build looks up the source for the new pair of language and
    // schema.
    if (old.language != view().language || old.schema != view().schema) source_.reset();
  }
  void dispose() override {
    // An open menu holds the controller and the focus node: it lets go of both and closes.
    if (auto m = menu_.lock()) {
      // Order matters: first the entry callbacks are disarmed, then the listeners removed while
      // the controller is still there, then the route popped. When the route settles later, its
      // own unlisten call finds the work done.
      m->pageGone = true;
      m->unlisten();
      m->close();
    }
    view().findController->removeListener(findToken_);
    if (vertical_) vertical_->dispose();
    *alive_ = false;
  }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    return tk::mk<tk::Consumer>([this](tk::BuildContext& c, tk::WatchRef& ref) -> tk::ViewPtr {
      // Selecting single fields keeps changes to other app settings from rebuilding the editor.
      const auto size = ref.watch(sc::select(appSettingProvider, [](const AppSettingProps& p) { return p.editorFontSize; }));
      const bool wrap = ref.watch(sc::select(appSettingProvider, [](const AppSettingProps& p) { return p.editorLineWrap; }));
      return buildEditor(c, editorFontSizeValue(size), wrap);
    });
  }

 private:
  void handleFindChanged() {
    const bool active = view().findController->isActive();
    // The find controller may notify for other reasons too; only a switch between open and closed
    // affects the layout here.
    if (active != findActive_) setState([&] { findActive_ = active; });
  }

  void updateStyles(tk::BuildContext& ctx, double fontSize) {
    const tessel::ColorScheme& scheme = ctxx::colorScheme(ctx);
    // Schemes are compared by address, not by content. The theme and selection objects are
    // replaced only when the scheme or language changes, so other rebuilds pass the same pointers
    // to the editor. On the first build scheme_ is null, which forces the setup.
    if (&scheme != scheme_.get() || themeLanguage_ != view().language) {
      scheme_ = tessel::Theme::of(ctx)->colorScheme();
      themeLanguage_ = view().language;
      theme_ = highlightTheme(scheme, view().language);
      auto sel = std::make_shared<scrivane::CodeSelectionStyle>();
      sel->caretColor = scheme.primary;
      sel->selectionColor = tessel::textSelectionColorOf(scheme);
      selection_ = sel;
    }
    const tk::TextStyle footnote = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::footnote);
    // Order is the fallback order: the code font, then the emoji font, then whatever families the
    // footnote style brings.
    QStringList families{QStringLiteral("JetBrainsMono"), QStringLiteral("Twemoji")};
    if (footnote.families) families += *footnote.families;
    tk::TextStyle text;
    text.families = families;
    text.fontSize = fontSize;
    if (!(text == textStyle_)) textStyle_ = text;
    tk::TextStyle gutter;
    gutter.fontSize = 12;
    // Equal-width digits keep the line numbers aligned in their column.
    gutter.tabularFigures = true;
    gutter.families = footnote.families;
    gutterStyle_ = gutter;
  }

  tk::ViewPtr buildEditor(tk::BuildContext& ctx, double fontSize, bool wrap) {
    const CodeEditor& v = view();
    updateStyles(ctx, fontSize);
    // With the find panel open the top padding is just 8, because the panel is given the app bar
    // inset itself. Without it the text has to clear the app bar.
    const tk::EdgeInsets padding{0, findActive_ ? 8.0 : ctxx::appBarInset(ctx), 16, ctxx::bottomInset(ctx)};
    ScrivaneController* c = v.controller;
    c->wordCompletion = !v.readOnly;
    // The source is cached even for read-only text but withheld from the controller below, so
    // turning read-only off needs no new lookup.
    if (!source_) source_ = editorCompletionSource(v.language, v.schema);
    c->completionSource = v.readOnly ? scrivane::ScrivaneCompletionSource() : *source_;
    auto alive = alive_;
    sc::Container* container = tk::ProviderScope::containerOf(ctx);
    // The controller can still call this after the state is disposed. It therefore captures the
    // shared flag and the container rather than this or the build context, and tests the flag
    // before using the container.
    c->onClipboardWriteFailed = [alive, container] {
      if (!*alive || !container) return;
      if (AppDialogs* d = container->read(appDialogsProvider)) d->showBanner(currentAppLocalizations().clipboardWriteFailed(), BannerLevel::error);
    };

    auto editor = tk::mk<scrivane::Scrivane>(c);
    editor->findController = v.findController;
    editor->undoController = v.undoController;
    editor->verticalScrollController = vertical_.get();
    editor->editorTheme = theme_;
    editor->language = grammarName(v.language);
    editor->highlighterFactory = scrivane::syntaxHighlighterFactory();
    editor->textStyle = textStyle_;
    editor->innerPadding = padding;
    editor->selectionStyle = selection_;
    editor->readOnly = v.readOnly;
    editor->lineWrap = wrap;
    editor->gutterTextStyle = gutterStyle_;
    editor->useSpaces = true;
    editor->tabSize = 2;
    const bool readOnly = v.readOnly;
    editor->findPanelBuilder = [readOnly, c](tk::BuildContext& pc, scrivane::FindController& f) -> tk::ViewPtr {
      return tk::mk<FindPanel>(&f, readOnly, ctxx::appBarInset(pc), c->focusNode());
    };
    editor->onContextMenu = [this](tk::BuildContext& mc, const ScrivaneContextMenuRequest& r) { showContextMenu(mc, r); };
    editor->verticalScrollbarBuilder = [c](tk::BuildContext&, const scrivane::ScrivaneScrollbarDetails& d, tk::ViewPtr child) -> tk::ViewPtr {
      auto bar = tk::mk<tessel::FloatingScrollbar>(d.verticalController, tk::mk<NoMouseDragScroll>(std::move(child)));
      tk::ValueNotifier<int>* line = d.lineNumber;
      bar->labelBuilder = [c, line](double) -> std::optional<QString> {
        return scrollbarLineLabel(line ? line->value() : 1, c->lineCount());
      };
      return bar;
    };
    const tk::TextStyle code = textStyle_;
    // The editor's top padding is passed on as the popup layout's top inset, so it follows the
    // find panel's state: 8 when open, the app bar inset otherwise.
    editor->suggestionPopupBuilder = [top = padding.top, code](tk::BuildContext&, const scrivane::ScrivaneSuggestionDetails& d) -> tk::ViewPtr {
      auto layout = std::make_shared<tessel::CaretPopupLayout>(d.caretRect, tk::EdgeInsets::only(0, top, 0, 0));
      return tk::mk<tk::CustomSingleChildLayout>(layout, tk::mk<features::EditorCompletionPopup>(d, code));
    };
    return editor;
  }

  void showContextMenu(tk::BuildContext& ctx, const ScrivaneContextMenuRequest& request) {
    tk::NavigatorState* nav = tk::Navigator::maybeOf(ctx);
    auto* box = nav ? dynamic_cast<tk::RenderBox*>(nav->context().findRenderObject()) : nullptr;
    // The request's position can only be converted by a box that has been laid out; without one no
    // menu opens.
    if (!box || !box->hasSize()) return;
    const tk::Offset point = box->globalToLocal(request.position);
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
    auto menu = std::make_shared<OpenMenu>();
    menu->controller = view().controller;
    menu->request = request;
    menu->focus = view().controller->focusNode();
    menu->hadFocus = menu->focus && menu->focus->hasFocus();
    menu->snapshot();
    // The entry callbacks are stored inside the menu's own items, so a strong capture would form a
    // cycle and the menu would never be freed.
    std::weak_ptr<OpenMenu> weak = menu;
    const AppLocalizations* texts = &l;
    auto entriesNow = [weak, texts]() {
      std::vector<tessel::PopupMenuItemPtr> out;
      auto m = weak.lock();
      if (!m) return out;
      for (const ContextMenuEntry& e : contextMenuEntries(m->request, *texts)) {
        auto item = std::make_shared<tessel::PopupMenuItem>();
        item->label = e.label;
        switch (e.kind) {
          case ContextMenuEntry::Kind::cut: item->onTap = [weak] { if (auto m = weak.lock(); m && !m->pageGone) m->request.cut(); }; break;
          case ContextMenuEntry::Kind::copy: item->onTap = [weak] { if (auto m = weak.lock(); m && !m->pageGone) m->request.copy(); }; break;
          case ContextMenuEntry::Kind::paste: item->onTap = [weak] { if (auto m = weak.lock(); m && !m->pageGone) m->request.paste(); }; break;
          case ContextMenuEntry::Kind::selectAll:
            // Select all is the one command that keeps the menu open. The flag silences the
            // listener while the selection changes, the new snapshot makes that change the
            // accepted state, and the refresh updates the entries: an editable text with nothing
            // selected goes from paste and select all to cut, copy and paste.
            item->keepsOpen = true;
            item->onTap = [weak] {
              auto m = weak.lock();
              if (!m || m->pageGone) return;
              m->selectingAll = true;
              m->request.selectAll();
              m->selectingAll = false;
              m->snapshot();
              if (auto r = m->route.lock(); r && r->isCurrent()) m->refresh();
            };
            break;
        }
        out.push_back(item);
      }
      return out;
    };
    menu->refresh = [weak, entriesNow] {
      if (auto m = weak.lock()) m->items.setValue(entriesNow());
    };
    menu->items.setValue(entriesNow());
    // Returns before anything is registered or pushed; the menu is freed with its last reference
    // here.
    if (menu->items.value().empty()) return;

    // The raw pointer stays valid because the route's builder captures the menu next to it.
    auto* items = &menu->items;
    // The anchor is a rectangle of zero size at the click, in the navigator's coordinates.
    auto route = std::make_shared<tessel::AnchoredPopupRoute>(
        [point] { return std::optional<tk::Rect>(tk::Rect{point.dx, point.dy, point.dx, point.dy}); }, l.close(),
        [items, menu](tk::BuildContext&) -> tk::ViewPtr {
          return tk::mk<tk::ListenableBuilder>(items, [items](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
            return tk::mk<tessel::PopupMenu>(items->value());
          });
        },
        tessel::PopupPlacement::belowPoint);
    route->modal = false;
    menu->route = route;
    menu_ = menu;
    // Runs on every controller or focus notification, so most of the checks just return. It holds
    // the menu weakly, as the listener may not keep it alive.
    auto check = [weak] {
      auto m = weak.lock();
      if (!m || m->selectingAll || m->closed) return;
      if (m->outdated()) m->close();
    };
    menu->controllerToken = menu->controller->addListener(check);
    if (menu->focus) menu->focusToken = menu->focus->addListener(check);
    // The route's builder holds the menu; popping ends the listeners.
    nav->push(route).onSettled([menu] { menu->unlisten(); });
  }

  std::unique_ptr<tk::ScrollController> vertical_;
  std::weak_ptr<OpenMenu> menu_;  // the open context menu, held by its route
  bool findActive_ = false;
  int findToken_ = 0;
  // Unset means not looked up yet. A language without completion gets a set but empty source,
  // which is not looked up again.
  std::optional<scrivane::ScrivaneCompletionSource> source_;
  // Holding the scheme keeps its address from being reused, which the address comparison in
  // updateStyles relies on.
  tessel::ColorSchemePtr scheme_;
  std::optional<Language> themeLanguage_;
  scrivane::EditorThemePtr theme_;
  scrivane::CodeSelectionStylePtr selection_;
  tk::TextStyle textStyle_;
  tk::TextStyle gutterStyle_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

std::unique_ptr<tk::StateBase> CodeEditor::createState() const { return std::make_unique<CodeEditorState>(); }

}  // namespace ks::pages
