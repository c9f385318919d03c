#pragma once
// The resource updates: the four geo data files, which the core downloads and installs when
// asked, followed through its progress events; and the icon sets, rule providers and scripts
// that the app refreshes from their URLs, one at a time automatically or all at once by hand.
#include "platform/base/async.h"
#include "platform/state/container.h"
#include "verdane/models/app/model_utils.h"
#include "verdane/models/app/stored_items.h"
#include "verdane/models/config/config_enums.h"
#include <map>

namespace ks {

// Owned by its provider; tracks the geo updates the app asked for, with at most one updating
// token per resource. Both maps empty whenever the core is not connected.
class GeoResourceAction final : public sc::Notifier<Unit> {
 public:
  Unit build(sc::Ref ref) override;

  // Throws ArgumentError "Not a valid URL" (details: field "newUrl") and changes nothing for a
  // text that is not a web address.
  void updateGeoResourceUrl(GeoResource resource, const QString& newUrl);
  // Asks the core to update one file; the outcome arrives with handleCoreUpdate. A refused
  // request restores the tracking as it was and rethrows.
  QCoro::Task<void> updateGeoResource(GeoResource resource, bool announceSuccess = true);
  // A core progress event of a geo update.
  void handleCoreUpdate(const QString& type, bool updating, bool skipped, const std::optional<QString>& error);

 private:
  int64_t startUpdating(GeoResource resource);
  void stopUpdating(GeoResource resource, std::optional<int64_t> token = std::nullopt);

  std::map<GeoResource, bool> announced_;
  std::map<GeoResource, int64_t> tokens_;
};
inline constexpr sc::NotifierProvider<GeoResourceAction> geoResourceActionProvider{"geoResourceActionProvider",
                                                                                   sc::keepAlive};

// Owned by its provider; its one state is whether an automatic run is in progress.
class ResourcesAction final : public sc::Notifier<Unit> {
 public:
  Unit build(sc::Ref) override { return {}; }

  QCoro::Task<void> updateIconSet(IconSet iconSet);
  QCoro::Task<void> updateRuleProvider(ClashProvider provider);
  QCoro::Task<void> updateScript(Script script);
  // Refreshes what is due, one item after another; failures are logged. Geo files are the core's.
  QCoro::Task<void> autoUpdate();
  // Updates everything at once, skipping items already updating; the failures, in order.
  QCoro::Task<QList<UpdatingMessage>> updateAll();
  bool autoUpdating() const { return autoUpdating_; }

 private:
  QCoro::Task<void> track(QString key, std::function<QCoro::Task<void>()> action);
  QCoro::Task<void> tryUpdate(QString name, std::function<QCoro::Task<void>()> action);

  bool autoUpdating_ = false;
};
inline constexpr sc::NotifierProvider<ResourcesAction> resourcesActionProvider{"resourcesActionProvider",
                                                                               sc::keepAlive};

// The updating key of a geo file: "geo_resource_" and its name.
QString geoUpdatingKey(GeoResource resource);

}  // namespace ks
