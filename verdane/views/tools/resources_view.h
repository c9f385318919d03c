#pragma once
// The resources page: the core's four geo files, the icon sets, rule providers and scripts that
// come from an address, each with its age, size and a busy mark while it updates; updating one or
// all of them, editing a geo file's address, and the automatic update switch with its interval.
// The updates are the resource actions'; the page starts them, follows their updating keys and
// reads the files' information again when one ends.
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/stored_items.h"
#include "verdane/models/config/config_enums.h"

#include <QList>
#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace ks {
class AppLocalizations;
}

namespace ks::views {

class ResourcesView : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The lists the page shows: icon sets and rule providers with an address, scripts with any
// address set (the empty one too), each in its store's order.
struct ResourceLists {
  QList<IconSet> iconSets;
  QList<ClashProvider> ruleProviders;
  QList<Script> scripts;
};
ResourceLists resourceListsOf(const QList<IconSet>& iconSets, const QList<ClashProvider>& providers, const QList<Script>& scripts);

// The geo resources in page order and the name of each one's file in the data folder.
const std::vector<GeoResource>& pageGeoResources();
QString geoFileName(GeoResource resource);

// Where the files of the page are and which ones to read: only plain values, for a worker.
struct ResourceFileRequest {
  QString homeDir, ruleProviderCacheDir, scriptsDir;
  QList<ClashProvider> ruleProviders;
  QList<int64_t> scriptIds;
};
// The file information by updating key: the four geo files, then each rule provider's cache file,
// then each script's file; none for a missing path or one that is not a regular file.
std::map<QString, std::optional<FileInfo>> readResourceFileInfos(const ResourceFileRequest& request);

// The interval dialog's check: empty, not a number, not above 0 give their messages.
std::optional<QString> validateUpdateInterval(const AppLocalizations& texts, const QString& text);
// The geo address dialog's check: empty, or not an http or https address with a host.
std::optional<QString> validateGeoUrl(const AppLocalizations& texts, const QString& text);

}  // namespace ks::views
