#pragma once
// The pages of a custom proxy's list- and map-valued fields, pushed from the editor's rows into
// its sheet: each follows the proxy held by `customProxyProvider` live and writes every add, edit,
// move, delete and quick edit back into it (the editor stores it on save).
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/config/custom_proxy.h"

#include <QString>
#include <QStringList>

namespace ks::views {

// The values at `path` (a text list); an emptied list removes the key. Immutable.
class ProxyValuesView : public tk::StatelessView {
 public:
  ProxyValuesView(QString title, QStringList path, int maxLength)
      : title(std::move(title)), path(std::move(path)), maxLength(maxLength) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString title;
  QStringList path;
  int maxLength;
};

// The key-value entries of `field`; keys that other fields own can be neither added nor removed
// here and stay in the stored map. Immutable.
class ProxyEntriesView : public tk::StatelessView {
 public:
  ProxyEntriesView(QString title, ProxyField field, int maxLength) : title(std::move(title)), field(field), maxLength(maxLength) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString title;
  ProxyField field;
  int maxLength;  // of a value
};

}  // namespace ks::views
