#pragma once
// The app's own rule-set providers: named rule lists that RULE-SET rules and DNS policies refer to.
// The page lists them in the user's order, makes them from scratch, from a file or from one or
// many URLs, edits a local one's text, previews any, re-downloads a remote one, changes its name
// or URL through the options sheet, and deletes it (naming the profiles that still use it). Every
// change goes through the rule-provider action under the rule-providers loading flag.
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/stored_items.h"

#include <QSet>
#include <QString>
#include <optional>

namespace ks {
class AppLocalizations;
}

namespace ks::views {

// The name check: taken by another provider ("Name already exists"), or empty when not optional.
std::optional<QString> providerLabelProblem(const AppLocalizations& l, const QString& text, const QSet<QString>& taken,
                                            bool optional);
// The name an imported file or URL gives: its last path segment without the part from its last
// "." (kept whole when the only dot leads); empty for an address without a path.
QString providerBaseName(const QString& fileOrUrl, bool isUrl);
// Which menu entries a row offers, in their order: edit (local, not compiled), preview (compiled),
// sync (remote), options and delete (always).
struct ProviderMenu {
  bool edit = false, preview = false, sync = false;
  bool operator==(const ProviderMenu&) const = default;
};
ProviderMenu providerMenuOf(const ClashProvider& provider);

// The page, titled "Rule providers". Immutable.
class ClashProvidersView : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

// The options form of one provider (name, and the URL of a remote one); its sheet closes with the
// edited ClashProvider.
class ProviderForm : public tk::StatefulView {
 public:
  ProviderForm(ClashProvider provider, QSet<QString> taken) : provider(std::move(provider)), taken(std::move(taken)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  ClashProvider provider;
  QSet<QString> taken;
};

}  // namespace ks::views
