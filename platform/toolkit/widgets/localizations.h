#pragma once
// Localized resources for a subtree: synchronous delegates, and the nearest supported locale.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include <QLocale>
#include <QString>
#include <QStringLiteral>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace tk {

// Loads one type of localized resource for a locale, synchronously.
class LocalizationsDelegateBase {
 public:
  virtual ~LocalizationsDelegateBase() = default;
  virtual std::type_index type() const = 0;
  virtual bool isSupported(const QLocale& l) const = 0;
  // Synchronous: the resources for `l`.
  virtual std::shared_ptr<const void> load(const QLocale& l) const = 0;
};

// A delegate for resources of type T.
template <class T>
class LocalizationsDelegate : public LocalizationsDelegateBase {
 public:
  std::type_index type() const override { return typeid(T); }
};

// Delegates are shared; the same objects must be passed again or the resources reload.
using DelegatePtr = std::shared_ptr<const LocalizationsDelegateBase>;

// Picks the supported locale nearest to the wanted ones: language and country, then language,
// then the first supported.
QLocale resolveLocale(const std::vector<QLocale>& wanted, const std::vector<QLocale>& supported);

// Loads each delegate's resources for the locale (again when the locale or the delegates change)
// and hands them to the subtree.
class Localizations : public StatefulView {
 public:
  Localizations(QLocale locale, std::vector<DelegatePtr> delegates, ViewPtr child)
      : locale(std::move(locale)), delegates(std::move(delegates)), child(std::move(child)) {}
  QLocale locale;
  std::vector<DelegatePtr> delegates;
  ViewPtr child;
  std::unique_ptr<StateBase> createState() const override;
  static QLocale localeOf(BuildContext& ctx);
  template <class T>
  static const T* of(BuildContext& ctx) { return static_cast<const T*>(resourceOf(ctx, typeid(T))); }
  static const void* resourceOf(BuildContext& ctx, std::type_index t);
};

// The toolkit's own element texts: the reading direction of the locale and the label of the
// dismissing barrier. Without a loaded table, the left-to-right English defaults.
struct WidgetsLocalizations {
  TextDirection textDirection = TextDirection::ltr;
  QString modalBarrierDismissLabel = QStringLiteral("Dismiss");
  static const WidgetsLocalizations& of(BuildContext& ctx);
};

// Loads WidgetsLocalizations for every locale.
DelegatePtr widgetsLocalizationsDelegate();

}  // namespace tk
