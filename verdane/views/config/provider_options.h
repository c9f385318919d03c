#pragma once
// The options sheet of a stored rule provider: the providers page's form in the kit's form sheet,
// told which labels other providers hold; an edited provider is stored under the rule-providers
// loading flag (a failure titled with its label), a dismissed sheet stores nothing.
#include "platform/state/container.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/stored_items.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <variant>

namespace ks {
class AppLocalizations;
}

namespace ks::views {

// The labels of every stored provider except the one edited (compared by id).
QSet<QString> takenProviderLabels(const QList<ClashProvider>& stored, const ClashProvider& editing);

// The form's submit: the copy with the trimmed label and address (id, behaviour, format and order
// kept), or the message of the first field that fails (empty or taken label, then for a remote
// provider an address that is empty or not http or https).
std::variant<ClashProvider, QString> submittedProvider(const AppLocalizations& texts, const ClashProvider& provider,
                                                       const QString& label, const QString& url, const QSet<QString>& taken);

// Builds the form for a provider and the labels taken; the form closes its sheet with the edited
// ClashProvider.
using ProviderFormBuilder = std::function<tk::ViewPtr(const ClashProvider& provider, const QSet<QString>& taken)>;

// Opens the sheet over `ctx` and stores what it closes with; completes when that is done.
QCoro::Task<void> showClashProviderOptions(tk::BuildContext& ctx, sc::Container* container, ClashProvider provider,
                                           ProviderFormBuilder form);

}  // namespace ks::views
