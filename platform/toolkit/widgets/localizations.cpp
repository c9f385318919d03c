/*
 * Matches wanted locales to supported ones and serves loaded resources to a subtree. The state
 * loads a map keyed by resource type, then build wraps the child in an inherited scope holding the
 * locale and that map. Lookups go through the scope and so register the caller for a rebuild when
 * either changes.
 */
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/foundation/error_reporter.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include <QLocale>
#include <Qt>
#include <map>
#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

namespace tk {

// Each pass tries all wanted locales before the match is loosened, so an exact match for a later
// wish beats a loose one for the first. With de_AT, fr_FR wanted and de_DE, fr_FR supported, the
// first pass returns fr_FR.
QLocale resolveLocale(const std::vector<QLocale>& wanted, const std::vector<QLocale>& supported) {
  if (supported.empty()) return wanted.empty() ? QLocale::c() : wanted.front();
  for (auto& w : wanted)
    for (auto& s : supported)
      if (s.language() == w.language() && s.territory() == w.territory() && s.script() == w.script()) return s;
  // Script comes before bare language, so a reader of traditional Chinese is not given simplified
  // while a traditional variant from another territory is supported.
  for (auto& w : wanted)
    for (auto& s : supported)
      if (s.language() == w.language() && s.script() == w.script()) return s;
  for (auto& w : wanted)
    for (auto& s : supported)
      if (s.language() == w.language()) return s;
  return supported.front();
}

namespace {
class LocalizationsScope : public InheritedView {
 public:
  LocalizationsScope(QLocale l, std::shared_ptr<const std::map<std::type_index, std::shared_ptr<const void>>> r, ViewPtr child)
      : InheritedView(std::move(child)), locale(std::move(l)), resources(std::move(r)) {}
  QLocale locale;
  std::shared_ptr<const std::map<std::type_index, std::shared_ptr<const void>>> resources;
  bool updateShouldNotify(const InheritedView& o) const override {
    auto& old = static_cast<const LocalizationsScope&>(o);
    // The maps are compared by address. Each load makes a new one, so a reload notifies even when
    // the locale stays the same.
    return old.locale != locale || old.resources != resources;
  }
};

class LocalizationsState : public State<Localizations> {
 public:
  void initState() override { load(); }
  void didUpdateView(const View& o) override {
    auto& old = static_cast<const Localizations&>(o);
    bool changed = old.locale != view().locale || old.delegates.size() != view().delegates.size();
    // The sizes were found equal before this loop runs, so the index is valid in both lists.
    for (size_t i = 0; !changed && i < old.delegates.size(); ++i) changed = old.delegates[i] != view().delegates[i];
    if (changed) load();
  }
  void load() {
    // A fresh map is filled instead of the current one, because existing scopes still share the
    // old map.
    auto m = std::make_shared<std::map<std::type_index, std::shared_ptr<const void>>>();
    // A later delegate of the same type replaces the earlier entry. If a load throws, no entry is
    // made for it, since the right side of the assignment is evaluated first.
    for (auto& d : view().delegates)
      if (d->isSupported(view().locale)) guarded("widgets", "while loading localizations", [&] { (*m)[d->type()] = d->load(view().locale); });
    resources_ = m;
  }
  ViewPtr build(BuildContext&) override { return mk<LocalizationsScope>(view().locale, resources_, view().child); }

 private:
  std::shared_ptr<const std::map<std::type_index, std::shared_ptr<const void>>> resources_;
};
}  // namespace

std::unique_ptr<StateBase> Localizations::createState() const { return std::make_unique<LocalizationsState>(); }
QLocale Localizations::localeOf(BuildContext& ctx) {
  auto* s = ctx.dependOn<LocalizationsScope>();
  return s ? s->locale : QLocale::c();
}

// The pointer belongs to the map, so look it up again on each build and don't store it. Null means
// no scope or no resource of that type.
const void* Localizations::resourceOf(BuildContext& ctx, std::type_index t) {
  auto* s = ctx.dependOn<LocalizationsScope>();
  if (!s) return nullptr;
  auto it = s->resources->find(t);
  return it == s->resources->end() ? nullptr : it->second.get();
}

namespace {
class WidgetsDelegate : public LocalizationsDelegate<WidgetsLocalizations> {
 public:
  bool isSupported(const QLocale&) const override { return true; }
  std::shared_ptr<const void> load(const QLocale& l) const override {
    auto w = std::make_shared<WidgetsLocalizations>();
    w->textDirection = l.textDirection() == Qt::RightToLeft ? TextDirection::rtl : TextDirection::ltr;
    return w;
  }
};
}  // namespace

const WidgetsLocalizations& WidgetsLocalizations::of(BuildContext& ctx) {
  static const WidgetsLocalizations fallback;
  const auto* w = Localizations::of<WidgetsLocalizations>(ctx);
  return w ? *w : fallback;
}

DelegatePtr widgetsLocalizationsDelegate() {
  // One shared instance, so passing it again on a rebuild compares equal and causes no reload.
  static const DelegatePtr d = std::make_shared<WidgetsDelegate>();
  return d;
}

}  // namespace tk
