#pragma once
// Save and leave of a stored file's editor page: a good save closes the page, leaving with
// changes asks first. The page owns the callbacks; the container outlives every page.
#include "verdane/pages/editor/editor_page.h"

#include <optional>

#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

namespace sc {
class Container;
}

namespace ks::pages {

// Stores the edited text under `title`; true when it was stored.
using EditorFileSave = std::function<QCoro::Task<bool>(QString title, EditorContent content)>;

// Sets `page`'s onSave and onLeave around `save`; `what` names the save task in the log, and
// `asking` titles the question on leaving with changes (the dialogs' own title when empty).
void wireEditorSave(EditorPage& page, sc::Container* c, EditorFileSave save, QString what, QString asking = {});

}  // namespace ks::pages
