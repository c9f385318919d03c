/*
 * Builds typed records from the core's JSON answers, and writes the setup parameters in the other
 * direction. The readers check that they hold an object before they look up a key, then pull the
 * fields out through the coreread helpers. Keys are spelled by hand here, and for ExternalProvider
 * and CoreMemoryStats they stand in the KS_RECORD lists too, so a renamed key has to change in
 * both places.
 */
#include "verdane/core/models/core_state_records.h"
#include "verdane/core/models/selection_records.h"
#include "verdane/core/models/setup_records.h"
#include "verdane/models/app/core_read.h"
#include "platform/base/plain_text.h"

namespace ks::core {

using namespace coreread;

ChangeProxyResult ChangeProxyResult::ksReadJson(const Json& j) {
  requireObject(j, "ChangeProxyResult");
  return ChangeProxyResult{textOr(j, "message"), boolOr(j, "changed")};
}

Delay Delay::ksReadJson(const Json& j) {
  requireObject(j, "Delay");
  return Delay{requiredText(j, "name"), requiredText(j, "url"), optInt(j, "value")};
}

Json SetupParams::ksWriteJson() const {
  Json j = Json::object();
  // Without a base the key is left out altogether, not written as null.
  if (base) j["base"] = base->toJson();
  j["selected-map"] = ::ks::toJson(selectedMap);
  j["options"] = options.toJson();
  return j;
}

ProfileBase ProfileBase::ksReadJson(const Json& j) {
  requireObject(j, "ProfileBase");
  ProfileBase b;
  const Json* config = field(j, "config");
  if (!config || !config->is_object()) fail("config", "an object");
  // Kept as raw JSON; no key inside it is looked at here.
  b.config = *config;
  b.digest = requiredText(j, "digest");
  b.matchRules = textListOr(j, "match-rules");
  b.proxies = intOr(j, "proxies");
  b.proxyGroups = intOr(j, "proxy-groups");
  b.rules = intOr(j, "rules");
  return b;
}

std::optional<SubscriptionInfo> subscriptionInfoFormCore(const Json& value) {
  if (value.is_null()) return std::nullopt;
  requireObject(value, "subscription-info");
  return SubscriptionInfo{intOr(value, "Upload"), intOr(value, "Download"), intOr(value, "Total"),
                              intOr(value, "Expire")};
}

ExternalProvider ExternalProvider::ksReadJson(const Json& j) {
  requireObject(j, "ExternalProvider");
  ExternalProvider p;
  p.name = requiredText(j, "name");
  p.type = requiredText(j, "type");
  p.path = optText(j, "path");
  p.count = requiredInt(j, "count");
  // A missing key and an explicit null both leave subscriptionInfo empty, since a null that
  // reaches the reader comes back as nullopt.
  if (const Json* s = field(j, "subscription-info")) p.subscriptionInfo = subscriptionInfoFormCore(*s);
  p.vehicleType = requiredText(j, "vehicle-type");
  p.updateAt = requiredDateTime(j, "update-at");
  return p;
}

CoreMemoryStats CoreMemoryStats::ksReadJson(const Json& j) {
  requireObject(j, "CoreMemoryStats");
  // Filled by position, in the order CoreMemoryStats declares its fields. All five are int64_t, so
  // a swap would compile and put a figure under the wrong name.
  return CoreMemoryStats{intOr(j, "rss"), intOr(j, "heap-inuse"), intOr(j, "heap-idle"), intOr(j, "stack-inuse"),
                         intOr(j, "runtime-other")};
}

std::optional<QString> connectionIdOf(const Json& value) {
  // Null means there is no id, so it must not become a text.
  if (value.is_null()) return std::nullopt;
  // Lists, maps and reals as the records print them: the number 17 and the text "17" are one id.
  return plainJsonText(value);
}

}  // namespace ks::core
