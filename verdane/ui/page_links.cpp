/*
 * Finds the page builders handed in by the app and falls back to one shared empty set, so callers
 * may dereference the result unchecked.
 */
#include "verdane/ui/page_links.h"

#include "platform/base/logger.h"
#include "platform/toolkit/state/state_binding.h"

namespace ks::ui {

namespace {
const PageLinksPtr& noLinks() {
  static const PageLinksPtr none = std::make_shared<const PageLinks>();
  return none;
}
}  // namespace

PageLinksPtr emptyPageLinks(sc::Ref) { return noLinks(); }

PageLinksPtr pageLinksOf(tk::BuildContext& ctx) {
  sc::Container* c = tk::ProviderScope::containerOf(ctx);
  PageLinksPtr links = c ? c->read(pageLinksProvider) : nullptr;
  return links ? links : noLinks();
}

tk::ViewPtr buildLinked(tk::BuildContext& ctx, const char* what,
                        const std::function<tk::ViewPtr(const PageLinks&)>& pick) {
  PageLinksPtr links = pageLinksOf(ctx);
  // An unset `pick` and a builder that returns null end in the same warning.
  tk::ViewPtr made = pick ? pick(*links) : nullptr;
  if (!made) commonPrint().log(QStringLiteral("%1 is not available").arg(QLatin1String(what)), LogLevel::warning);
  return made;
}

}  // namespace ks::ui
