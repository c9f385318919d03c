#pragma once
// The rewrite-module editor: a module's text (or the template of a new one) in the full-screen
// editor page with a pending edit applied; saving stores it through the module actions with the
// attached files, closes the page and then asks for consent when the module waits for it.
#include "platform/base/ordered.h"
#include "platform/state/container.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/stored_items.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace ks::features {

// The text of a new module named `name`: its name and description lines, an empty URL Rewrite
// section and a MITM section that appends its hosts.
QString mitmModuleTemplate(const QString& name);

// Stores the text as `module` (none: a new module first in the list), then attaches each file in
// order; under the app's loading run (tag mitm), so a failure is shown as an alert and gives none.
QCoro::Task<std::optional<MitmModule>> saveMitmModule(sc::Container* container, std::optional<MitmModule> module,
                                                      QString text, OrderedMap<QString, QByteArray> attachments);

// Opens the editor page above `ctx` for `module` (none: a new module from the template); `edit`
// (may be empty) is applied once to the text the page loads; the attachments (file name to bytes)
// are added to the module after it is saved. Leaving with changes asks whether to save them.
// Completes when the page closes.
QCoro::Task<void> openMitmModuleEditor(tk::BuildContext& ctx, OrderedMap<QString, QByteArray> attachments,
                                       std::function<QString(const QString&)> edit, std::optional<MitmModule> module);

}  // namespace ks::features
