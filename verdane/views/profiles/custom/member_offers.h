#pragma once
// What the member picker offers a group or a provider's filters, and the record its picks make:
// offers are always computed against the record as it was when the picker opened, so the picker
// only adds. Pure functions over values.
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/app_settings.h"
#include "verdane/models/app/profile.h"
#include "verdane/models/app/record_query.h"
#include "verdane/views/profiles/custom/group_members.h"

#include <QList>
#include <QString>
#include <optional>

namespace ks::views {

struct MemberOffer {
  MemberKind kind = MemberKind::proxy;
  QString name;
  std::optional<QString> subtitle;
  QString title;
  friend bool operator==(const MemberOffer&, const MemberOffer&) = default;
};
struct MemberCategory {
  QString title;
  QList<MemberOffer> entries;
  friend bool operator==(const MemberCategory&, const MemberCategory&) = default;
};

// What the app knows besides the record: the stored custom proxies (name, type), the profile's
// groups (name, wire type), the provider names with their source text ("URL", "File" or none)
// and the preset filters.
struct MemberOfferInputs {
  QList<std::pair<QString, QString>> customProxies;
  QList<std::pair<QString, QString>> groups;
  QList<std::pair<QString, std::optional<QString>>> providers;
  QList<Filter> presets;
};

// The provider names, each with the source of the profile that serves under it ("URL" for a url
// profile, "File" for a file one), found by the name the provider list gives that profile.
QList<std::pair<QString, std::optional<QString>>> providerSourcesOf(const QList<QString>& names, const QList<Profile>& profiles,
                                                                    const AppLocalizations& l);

QList<MemberCategory> memberCategoriesOf(const ProxyGroup& origin, const MemberOfferInputs& in,
                                         const AppLocalizations& l);
QList<MemberCategory> memberCategoriesOf(const ProxyProviderOptions& origin, const MemberOfferInputs& in,
                                         const AppLocalizations& l);
// Entries whose title and subtitle hold every term; categories left empty are dropped.
QList<MemberCategory> searchMemberCategories(const QList<MemberCategory>& categories, const SearchQuery& query);

// The record the picks make from the origin: per kind, the origin's names followed by the picked
// names it lacks (a filter pick adds each part of its pattern).
ProxyGroup withPicks(const ProxyGroup& origin, const QList<Member>& picks);
ProxyProviderOptions withPicks(const ProxyProviderOptions& origin, const QList<Member>& picks);

// The picks after a tap on the member: removed when picked, else appended.
QList<Member> toggledPick(QList<Member> picks, const Member& member);

}  // namespace ks::views
