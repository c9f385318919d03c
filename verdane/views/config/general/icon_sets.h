#pragma once
// The icon sets page: the stored sets in the user's order, imported from a URL or a file, synced,
// renamed or re-pointed, deleted, and previewed with a search over their icons. The list is the
// app state's; imports and syncs run through the icon-set actions under their loading flag.
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/stored_items.h"

#include <QString>
#include <optional>
#include <utility>

namespace ks {
class AppLocalizations;
}

namespace ks::views {

// A remote set after its options form: the entered name (the old one when blank) and URL, id,
// icons, time and order kept; true when the URL changed, so the icons must be downloaded again.
std::pair<IconSet, bool> iconSetWithOptions(IconSet set, const QString& name, const QString& url);
// The refusal of a local set's new name (blank after trimming), none when accepted.
std::optional<QString> iconSetNameIssue(const AppLocalizations& l, const QString& name);
// The icons of `set`, in order, whose label holds every term of `query`.
QList<IconSetIcon> matchingIcons(const IconSet& set, const QString& query);

class IconSetsView : public tk::ConsumerView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
};

// The searchable preview of the set with `id`, titled "Icon sets" once the set is gone. Its state
// holds only the search text.
class IconSetPreviewView : public tk::StatefulView {
 public:
  explicit IconSetPreviewView(int64_t id) : id(id) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  int64_t id;
};

}  // namespace ks::views
