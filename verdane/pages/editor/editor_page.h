#pragma once
// The full-screen page that shows one text in the code editor: an editable title, search, save and
// a menu (undo, redo, size, word wrap). It never writes anything: the caller's callbacks get the
// title and an EditorContent to read the edited text from.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/config/editor_schema.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace scrivane {
class FindController;
class ScrivaneController;
class ScrivaneDocument;
class UndoRedoController;
}  // namespace scrivane

namespace ks::pages {

// The editor's text languages: the highlighting grammar and the completion source.
enum class Language { yaml, javaScript, json, ini, xml, text };
// The highlighter's name of a language ("yaml", "javascript", ...; "" for plain text).
QString grammarName(Language language);

// What the callbacks read the edited text from. It holds the page's controller weakly: it reads
// the controller at the moment it is called, and after the page has gone it fails with a
// ks::StateError instead of reading a released rope.
class EditorContent {
 public:
  explicit EditorContent(std::weak_ptr<scrivane::ScrivaneController> controller) : controller_(std::move(controller)) {}
  QCoro::Task<QString> readText() const;
  QCoro::Task<QByteArray> readBytes() const;

 private:
  std::shared_ptr<scrivane::ScrivaneController> live() const;
  std::weak_ptr<scrivane::ScrivaneController> controller_;
};

using DocumentPtr = std::shared_ptr<scrivane::ScrivaneDocument>;
using DocumentLoader = std::function<QCoro::Task<DocumentPtr>()>;

// The document of a file; a path that does not exist gives a document of `ifMissing` instead.
// Every other failure (not UTF-8, unreadable) passes to the caller.
QCoro::Task<DocumentPtr> openEditorFile(QString path, QString ifMissing = {});

// The page's options, fixed per build. Callers push it and hear only through the callbacks.
class EditorPage : public tk::StatefulView {
 public:
  using SaveCallback = std::function<std::optional<QCoro::Task<>>(tk::BuildContext&, const QString& title, EditorContent)>;
  using LeaveCallback = std::function<QCoro::Task<bool>(tk::BuildContext&, const QString& title, EditorContent)>;

  EditorPage(QString title, Language language, EditorSchema schema)
      : title(std::move(title)), language(language), schema(schema) {}
  std::unique_ptr<tk::StateBase> createState() const override;

  QString title;                    // the title field's start and the dirty test's baseline
  std::optional<QString> text;      // used when there is no loader
  DocumentLoader loader;            // wins over text; none as its result closes the page
  Language language;
  bool titleEditable = false;
  std::function<QString(const QString&)> initialEdit;  // applied once to the loaded text
  SaveCallback onSave;              // none: no save button; a task returned keeps the page saving
  LeaveCallback onLeave;            // asked when leaving with changes; true lets the page close
  std::optional<bool> readOnly;     // none: read-only exactly without onSave
  EditorSchema schema;

  static constexpr int kTitleMaxLength = 64;
};

// Shows one document: creates and owns the controller and the find controller for it.
class EditorView : public tk::StatefulView {
 public:
  EditorView(std::shared_ptr<scrivane::ScrivaneDocument> document, Language language, EditorSchema schema)
      : document(std::move(document)), language(language), schema(schema) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  std::shared_ptr<scrivane::ScrivaneDocument> document;  // the page's; none shows nothing yet
  Language language;
  EditorSchema schema;
  bool readOnly = false;
  scrivane::UndoRedoController* undoController = nullptr;  // the page's
  std::function<void()> onReady;  // after the first document's first frame
};

class EditorViewState : public tk::State<EditorView> {
 public:
  ~EditorViewState() override;
  void initState() override;
  void didUpdateView(const tk::View& old) override;
  void dispose() override;
  tk::ViewPtr build(tk::BuildContext& ctx) override;

  // Opens the find panel (replace mode only when asked and editable); nothing before a document.
  void search(bool replace = false);
  const std::shared_ptr<scrivane::ScrivaneController>& controller() const { return controller_; }
  scrivane::FindController* findController() const { return find_.get(); }

  static constexpr const char* kNotReady = "HostLink is not initialized";

 private:
  void show(const std::shared_ptr<scrivane::ScrivaneDocument>& document);

  std::shared_ptr<scrivane::ScrivaneController> controller_;
  std::unique_ptr<scrivane::FindController> find_;
  std::optional<QString> error_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ks::pages
