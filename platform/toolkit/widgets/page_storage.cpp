/*
 * Names a view by the page-storage keys on its path to the root and looks up saved values under
 * that name.
 */
#include "platform/toolkit/widgets/page_storage.h"
#include <QStringList>

namespace tk {

QString PageStorageBucket::identifierOf(BuildContext& ctx) {
  QStringList keys;
  // Climbing meets the innermost key first, so prepending puts the outermost in front.
  for (Element* e = &ctx.element(); e; e = e->parent())
    if (auto* k = dynamic_cast<const PageStorageKey*>(e->view().key.get())) keys.prepend(k->value);
  // Unit separators cannot occur in the keys' texts by accident.
  return keys.join(QChar(0x1F));
}

std::optional<std::any> PageStorageBucket::readState(const QString& identifier) const {
  auto it = values_.find(identifier);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

PageStorageBucket* PageStorage::maybeOf(BuildContext& ctx) {
  auto* s = ctx.find<PageStorage>();
  return s ? s->bucket : nullptr;
}

}  // namespace tk
