#pragma once
// The override scripts page: the stored scripts in the user's order, made from scratch, from a
// file or from an https URL, edited in the code editor, re-downloaded, attached to the
// subscription profile, deleted. A download stores the text it brings at once.
#include "platform/state/container.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/providers/action_scripts.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

namespace ks::views {

// The name an imported URL gives: its last non-empty path segment ("" when it has none).
QString scriptNameFromUrl(const QString& url);

// The page, titled "Script". Immutable.
class ScriptsView : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

}  // namespace ks::views
