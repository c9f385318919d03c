/*
 * Works out what can still be added to a proxy group or a provider's filters, and applies the
 * chosen picks to a copy of the record. The memberCategoriesOf overloads compare the inputs with
 * the names the origin already holds and drop empty categories; searchMemberCategories narrows
 * that result. Taps go through toggledPick into a list of picks, which withPicks merges into the
 * same origin. Filters are compared and merged by the parts of their pattern, not as whole
 * strings, so both directions rely on features::filterParts.
 */
#include "verdane/views/profiles/custom/member_offers.h"

#include "verdane/features/form/filter_expressions.h"
#include "verdane/models/config/config_enums.h"
#include "verdane/providers/setup_inputs.h"

#include <QHash>
#include <QSet>

namespace ks::views {

namespace {

QList<MemberCategory> filterCategories(const QStringList& filterParts, const QStringList& excludeParts,
                                       const QList<Filter>& presets, const AppLocalizations& l) {
  QList<MemberCategory> out;
  const auto missing = [&presets](MemberKind kind, const QStringList& have) {
    QList<MemberOffer> entries;
    const QSet<QString> parts(have.begin(), have.end());
    for (const Filter& f : presets) {
      const QList<QString> own = features::filterParts(f.regex);
      // A preset is left out only when the record has all its parts: with parts A and B against a
      // record holding just A, it is still offered. Starting from !own.isEmpty() keeps a preset
      // without parts on offer, since the loop alone would count it as present.
      bool all = !own.isEmpty();
      for (const QString& p : own) all = all && parts.contains(p);
      if (!all) entries.push_back({kind, f.regex, f.regex, f.label});
    }
    return entries;
  };
  MemberCategory filters{l.filters(), missing(MemberKind::filter, filterParts)};
  MemberCategory excluded{l.excludeFilter(), missing(MemberKind::excludeFilter, excludeParts)};
  out << filters << excluded;
  return out;
}

// One merge for both record types; Host supplies the kinds, reads a kind's names and writes them
// back.
template <class Host>
typename Host::Record withPicksOf(const typename Host::Record& origin, const QList<Member>& picks) {
  typename Host::Record out = origin;
  for (MemberKind kind : Host::kinds()) {
    QStringList picked;
    for (const Member& m : picks) {
      if (m.kind != kind) continue;
      if (kind == MemberKind::filter || kind == MemberKind::excludeFilter) picked += features::filterParts(m.name);
      else picked << m.name;
    }
    // A kind without picks is never written, so its value stays exactly as in the origin.
    if (picked.isEmpty()) continue;
    QStringList names = Host::namesOf(origin, kind);
    // The check runs against the growing list, so parts shared by two picks are added once: [A]
    // with picked parts A, B, B becomes [A, B].
    for (const QString& n : picked)
      if (!names.contains(n)) names << n;
    out = Host::withNames(std::move(out), kind, names);
  }
  return out;
}

QList<MemberCategory> nonEmpty(QList<MemberCategory> in) {
  QList<MemberCategory> out;
  for (MemberCategory& c : in)
    if (!c.entries.isEmpty()) out << std::move(c);
  return out;
}

}  // namespace

QList<std::pair<QString, std::optional<QString>>> providerSourcesOf(const QList<QString>& names, const QList<Profile>& profiles,
                                                                    const AppLocalizations& l) {
  const OrderedMap<QString, int64_t> byName = profileProvidersOf(profiles);
  QHash<int64_t, ProfileType> types;
  for (const Profile& p : profiles) types.insert(p.id, p.type);
  QList<std::pair<QString, std::optional<QString>>> out;
  for (const QString& name : names) {
    std::optional<QString> source;
    // A name that no profile serves under finds no id and keeps an empty source.
    if (const int64_t* id = byName.find(name)) source = types.value(*id) == ProfileType::url ? l.url() : l.file();
    out.push_back({name, source});
  }
  return out;
}

QList<MemberCategory> memberCategoriesOf(const ProxyGroup& origin, const MemberOfferInputs& in,
                                         const AppLocalizations& l) {
  const QStringList proxies = GroupMembers::namesOf(origin, MemberKind::proxy);
  QSet<QString> taken(proxies.begin(), proxies.end());
  // The group's own name counts as taken, so it is not offered as a member of itself.
  taken.insert(origin.name);
  QList<MemberCategory> out;

  MemberCategory basic{l.basicStrategy(), {}};
  for (const QString& n : RuleTargets::baseTargetNames())
    if (!taken.contains(n)) basic.entries.push_back({MemberKind::proxy, n, std::nullopt, n});
  out << basic;

  MemberCategory autoInclude{l.autoInclude(), {}};
  // Offered only when there is something to include and the flag is not already on; an unset flag
  // counts as off.
  if (!in.customProxies.isEmpty() && !origin.includeAllProxies.value_or(false))
    autoInclude.entries.push_back({MemberKind::allProxies, QStringLiteral("*"), std::nullopt, l.allReferencedProxies()});
  if (!in.providers.isEmpty() && !origin.includeAllProviders.value_or(false))
    autoInclude.entries.push_back(
        {MemberKind::allProviders, QStringLiteral("*"), std::nullopt, l.allReferencedProxyProviders()});
  out << autoInclude;

  MemberCategory local{l.localProxies(), {}};
  for (const auto& [name, type] : in.customProxies)
    if (!taken.contains(name)) local.entries.push_back({MemberKind::proxy, name, type, name});
  out << local;

  MemberCategory groups{l.proxyGroup(), {}};
  for (const auto& [name, type] : in.groups)
    if (!taken.contains(name)) groups.entries.push_back({MemberKind::proxy, name, type, name});
  out << groups;

  // Providers are checked against their own list, not `taken`, so a provider sharing its name with
  // a member proxy is still offered.
  const QStringList used = GroupMembers::namesOf(origin, MemberKind::provider);
  MemberCategory providers{l.proxyProviders(), {}};
  for (const auto& [name, source] : in.providers)
    if (!used.contains(name)) providers.entries.push_back({MemberKind::provider, name, source, name});
  out << providers;

  out += filterCategories(GroupMembers::namesOf(origin, MemberKind::filter),
                          GroupMembers::namesOf(origin, MemberKind::excludeFilter), in.presets, l);
  return nonEmpty(out);
}

QList<MemberCategory> memberCategoriesOf(const ProxyProviderOptions& origin, const MemberOfferInputs& in,
                                         const AppLocalizations& l) {
  return nonEmpty(filterCategories(ProviderFilters::namesOf(origin, MemberKind::filter),
                                   ProviderFilters::namesOf(origin, MemberKind::excludeFilter), in.presets, l));
}

QList<MemberCategory> searchMemberCategories(const QList<MemberCategory>& categories, const SearchQuery& query) {
  // Without terms the categories come back unchanged, including any empty ones.
  if (query.isEmpty()) return categories;
  QList<MemberCategory> out;
  for (const MemberCategory& c : categories) {
    MemberCategory kept{c.title, {}};
    for (const MemberOffer& e : c.entries)
      if (query.matches({e.title, e.subtitle.value_or(QString())})) kept.entries << e;
    if (!kept.entries.isEmpty()) out << kept;
  }
  return out;
}

ProxyGroup withPicks(const ProxyGroup& origin, const QList<Member>& picks) { return withPicksOf<GroupMembers>(origin, picks); }
ProxyProviderOptions withPicks(const ProxyProviderOptions& origin, const QList<Member>& picks) {
  return withPicksOf<ProviderFilters>(origin, picks);
}

QList<Member> toggledPick(QList<Member> picks, const Member& member) {
  // removeOne drops the first equal member and reports whether there was one. Picking again
  // appends at the end: tapping A twice turns [A, B] into [B, A], and withPicks adds names of a
  // kind in that order.
  if (!picks.removeOne(member)) picks << member;
  return picks;
}

}  // namespace ks::views
