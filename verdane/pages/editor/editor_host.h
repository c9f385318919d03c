#pragma once
// The code editor host: turns the page's controllers and the app settings into a configured
// Scrivane view (highlight theme, fonts, padding, completion source, find panel, scrollbar with its
// line label, context menu, clipboard failure banner). The page owns all three controllers.
#include "platform/toolkit/widgets/element.h"
#include "scrivane/controller/records.h"
#include "verdane/pages/editor/editor_page.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace scrivane {
struct ScrivaneContextMenuRequest;
}
namespace tessel {
struct PopupMenuItem;
}

namespace ks {
class AppLocalizations;
}

namespace ks::pages {

// The completion function for a language: configuration completion over the schema for YAML,
// script completion for scripts, none for the rest.
scrivane::ScrivaneCompletionSource editorCompletionSource(Language language, EditorSchema schema);

// The scrollbar thumb's label: "12 / 340".
QString scrollbarLineLabel(int line, int lineCount);

// The context menu's entries for the live state of a request, in order (cut, copy, paste, select
// all), each with what it runs; `close` pops the menu, `selectAll` keeps it open.
struct ContextMenuEntry {
  enum class Kind { cut, copy, paste, selectAll } kind;
  QString label;
};
std::vector<ContextMenuEntry> contextMenuEntries(const scrivane::ScrivaneContextMenuRequest& request, const AppLocalizations& l);

// The host view; built by the page's body once a controller and a find controller exist.
class CodeEditor : public tk::StatefulView {
 public:
  CodeEditor(scrivane::ScrivaneController* controller, scrivane::FindController* findController,
             scrivane::UndoRedoController* undoController, Language language, EditorSchema schema)
      : controller(controller), findController(findController), undoController(undoController), language(language), schema(schema) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  scrivane::ScrivaneController* controller;
  scrivane::FindController* findController;
  scrivane::UndoRedoController* undoController;
  bool readOnly = false;
  Language language;
  EditorSchema schema;
};

}  // namespace ks::pages
