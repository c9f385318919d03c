/*
 * Carries a text from its file to the editor and back to the page's callbacks. openEditorFile
 * produces a shared document, EditorViewState loads it into a controller it owns and attaches find
 * and undo, and editorBody picks what to show from the resulting state. EditorContent later reads
 * the edited text through a weak reference to that controller, so a read begun after disposal
 * fails with an error. The first document is loaded at once, later ones after a frame.
 */
#include "verdane/pages/editor/editor_page.h"

#include "hostlink/platform.h"
#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/pop_scope.h"
#include "platform/toolkit/widgets/routes.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "scrivane/controller/controller.h"
#include "scrivane/controller/document.h"
#include "scrivane/errors.h"
#include "scrivane/find.h"
#include "scrivane/undo.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/overlays/text_field.h"
#include "tessel_ui/shell/route_motion.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/pages/editor/editor_host.h"
#include "verdane/providers/state_global.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/glyphs.h"

namespace ks::pages {

using scrivane::ScrivaneController;
using scrivane::ScrivaneDocument;

QString grammarName(Language language) {
  switch (language) {
    case Language::yaml: return QStringLiteral("yaml");
    case Language::javaScript: return QStringLiteral("javascript");
    case Language::json: return QStringLiteral("json");
    case Language::ini: return QStringLiteral("ini");
    case Language::xml: return QStringLiteral("xml");
    // Plain text has no grammar, so its name is the empty string.
    case Language::text: return {};
  }
  return {};
}

// Two cases count as closed: the controller is freed, or someone still holds it although dispose
// has already run on it.
std::shared_ptr<ScrivaneController> EditorContent::live() const {
  auto c = controller_.lock();
  if (!c || c->isDisposed()) throw StateError(QStringLiteral("the editor page has closed; its text can no longer be read"));
  return c;
}

QCoro::Task<QString> EditorContent::readText() const {
  // The strong reference stays in the coroutine's frame, keeping the controller object in place
  // until the read finishes. As live runs inside the coroutine, its error reaches the caller on
  // awaiting the task.
  auto c = live();
  auto read = c->readText();
  co_return co_await read;
}

QCoro::Task<QByteArray> EditorContent::readBytes() const {
  auto c = live();
  auto read = c->readBytes();
  co_return co_await read;
}

namespace {

// Turns sole ownership into the shared ownership DocumentPtr stands for; a failure of the inner
// task passes through the await unchanged.
QCoro::Task<DocumentPtr> shared(QCoro::Task<std::unique_ptr<ScrivaneDocument>> task) {
  std::unique_ptr<ScrivaneDocument> owned = co_await task;
  co_return DocumentPtr(std::move(owned));
}

}  // namespace

QCoro::Task<DocumentPtr> openEditorFile(QString path, QString ifMissing) {
  try {
    auto opened = shared(ScrivaneDocument::openFile(path));
    co_return co_await opened;
  } catch (const scrivane::FileSystemError& e) {
    // Only a missing path goes on to the fallback below. That stands after the handler because C++
    // does not allow co_await inside a catch block.
    if (!e.pathNotFound()) throw;
  }
  auto made = shared(ScrivaneDocument::fromText(ifMissing));
  co_return co_await made;
}

// ---------------------------------------------------------------------------------------------
// EditorView

namespace {

// The error view, an empty placeholder or the host, under the status switcher.
tk::ViewPtr editorBody(tk::BuildContext& ctx, const EditorView& v, ScrivaneController* controller, scrivane::FindController* find,
                       const std::optional<QString>& error) {
  tk::ViewPtr child;
  // An error wins over everything else; the host needs both controllers, and until then an empty
  // box takes its place.
  if (error) {
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
    auto status = tk::mk<tessel::NullStatus>(widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::error));
    status->label = l.editorUnavailable();
    status->description = *error;
    child = status;
  } else if (!controller || !find) {
    child = tk::SizedBox::shrink();
  } else {
    auto host = tk::mk<CodeEditor>(controller, find, v.undoController, v.language, v.schema);
    host->readOnly = v.readOnly;
    child = host;
  }
  auto switcher = tk::mk<tessel::NullStatusSwitcher>(child);
  // The switcher's own relay while the document loads: it does not hold the reveal back.
  switcher->loading = !error && !controller;
  return switcher;
}

}  // namespace

EditorViewState::~EditorViewState() { *alive_ = false; }

void EditorViewState::initState() {
  // Without the native side no controller is created. The error is not cleared later, so
  // didUpdateView ignores new documents from then on.
  if (!hostlink::editorNativeReady()()) {
    error_ = QStringLiteral("StateError: ") + QString::fromLatin1(kNotReady);
    return;
  }
  show(view().document);
}

void EditorViewState::didUpdateView(const tk::View& oldView) {
  const auto& old = static_cast<const EditorView&>(oldView);
  if (!error_ && old.document != view().document) show(view().document);
}

// A null document changes nothing: what is shown stays.
void EditorViewState::show(const std::shared_ptr<ScrivaneDocument>& document) {
  if (!document) return;
  std::weak_ptr<bool> alive = alive_;
  if (!controller_) {
    controller_ = std::make_shared<ScrivaneController>();
    controller_->load(*document);
    controller_->setSelection(tk::TextSelection::collapsed(0));
    // Attached only after the load and the caret placement. Later documents are loaded with it
    // attached, so that path clears its history instead.
    controller_->setUndoController(view().undoController);
    find_ = std::make_unique<scrivane::FindController>(*controller_);
    tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
      // The callback may run after the state is destroyed or unmounted. The weak flag is tested
      // first, because mounted may only be called on a living object.
      if (alive.expired() || !mounted()) return;
      if (view().onReady) view().onReady();
    });
    return;
  }
  // Reads the view's document when the callback runs, not the one passed in: if A is replaced by B
  // and then C before the frame ends, both callbacks load C.
  tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
    if (alive.expired() || !mounted() || !view().document || !controller_) return;
    controller_->load(*view().document);
    controller_->setSelection(tk::TextSelection::collapsed(0));
    if (view().undoController) view().undoController->clear();
  });
}

void EditorViewState::dispose() {
  *alive_ = false;
  // The find controller was built on the controller, so it is disposed and released first. The
  // undo controller belongs to the page and is detached before the controller goes.
  if (find_) find_->dispose();
  if (controller_) {
    controller_->setUndoController(nullptr);
    controller_->dispose();
  }
  find_.reset();
  controller_.reset();
}

tk::ViewPtr EditorViewState::build(tk::BuildContext& ctx) { return editorBody(ctx, view(), controller_.get(), find_.get(), error_); }

void EditorViewState::search(bool replace) {
  if (!find_) return;
  // In a read-only view a request for replace opens plain find.
  find_->show(replace && !view().readOnly);
}

std::unique_ptr<tk::StateBase> EditorView::createState() const { return std::make_unique<EditorViewState>(); }

}  // namespace ks::pages
