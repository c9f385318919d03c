#pragma once
// The override scripts page: the stored scripts in the user's order, made from scratch, from a
// file or from an https URL, edited in the code editor, re-downloaded, attached to the
// subscription profile, deleted. A download that changes a stored text is shown against it and
// installed only when the user accepts it.
#include "platform/state/container.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/providers/action_scripts.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

namespace ks::views {

// The name an imported URL gives: its last non-empty path segment ("" when it has none).
QString scriptNameFromUrl(const QString& url);

// One line of the review of a changed script: kept (shown as context), removed from the stored
// text, added by the downloaded one, or a run of kept lines left out.
struct ScriptDiffLine {
  enum class Kind { kept, removed, added, skipped };
  Kind kind;
  QString text;  // for `skipped`: the number of lines left out
  bool operator==(const ScriptDiffLine&) const = default;
};
// The line changes from `stored` to `downloaded` with `context` kept lines around each change.
QList<ScriptDiffLine> scriptChangeLines(const QString& stored, const QString& downloaded, int context = 2);

// Shows a fetched change against the stored text; installs it when accepted, else drops it.
// True when it was installed.
QCoro::Task<bool> reviewScriptChange(tk::BuildContext& ctx, sc::Container* container, ScriptChange change);

// The page, titled "Script". Immutable.
class ScriptsView : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

// The change review's content: the legend over the marked lines. Immutable.
class ScriptChangeView : public tk::StatelessView {
 public:
  explicit ScriptChangeView(QList<ScriptDiffLine> lines) : lines(std::move(lines)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QList<ScriptDiffLine> lines;
};

}  // namespace ks::views
