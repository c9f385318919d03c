#pragma once
// The two rule lists of the app state, the rules of one profile and the global added rules, with
// the operations they share: every change is shown at once and written afterwards (rolled back
// when the write fails), and each position is an order key, so a move or an insertion writes only
// the rules it touches. Rules read without a usable key (none, damaged, or equal to the one
// before) get keys after the last good one as they load, written once.
#include "platform/base/ordered.h"
#include "verdane/models/config/rule.h"
#include "verdane/providers/list_optimistic.h"

#include <map>

namespace ks {

// The rules of a stored list as they load, with a usable, strictly ascending key each, and the
// keys that changed (rule id, new key). A run of unusable keys gets keys between the good keys
// around it; keyless rules, which the database sorts last, go after the last good key.
struct MendedRuleKeys {
  QList<Rule> rules;
  QList<std::pair<int64_t, QString>> changed;
};
MendedRuleKeys mendRuleKeys(QList<Rule> rules);
// Whether `key` is a well-formed order key.
bool isOrderKey(const QString& key);

// A rule list held by the container; the subclass names whose rules it writes.
class RuleListNotifier : public OptimisticNotifier<QList<Rule>> {
 public:
  // Adds a rule at the top (its key below the first rule's unless it already sorts there), or
  // replaces the rule with its id where it stands, keeping that place's key.
  void put(const Rule& rule);
  // Adds the rules at the top in the given order, each with a fresh key; one transaction.
  void putAll(const QList<Rule>& rules);
  // Removes the rules with these ids; the delete is written even when none is listed.
  void delAll(const QList<int64_t>& ids);
  // Moves the rule at `from` so that it ends at `to`; only its key is written. Out-of-range
  // indexes do nothing; a key that cannot be made changes nothing and shows as a failed write.
  void order(qsizetype from, qsizetype to);
  // Inserts each new rule right after the rule whose id is its key, keyed between that rule and
  // the one that followed it; nothing when no id is listed.
  void insertAfterEach(const OrderedMap<int64_t, Rule>& copies);

  void setValue(QList<Rule> rows) override;
  // Stores one rule with this list's owner (insert, or update on conflict).
  QCoro::Task<void> persistRule(Rule rule);

 protected:
  // The owning profile, none for the global rules.
  virtual std::optional<int64_t> owner() const = 0;
  // For build(): follows the rows of `query` and gives them mended.
  QCoro::Task<QList<Rule>> settledRules(sc::Ref ref, std::function<QList<Rule>(db::Database&)> query);

 private:
  // The rows with mended keys; keys not written yet are written once, in one transaction.
  QList<Rule> mended(QList<Rule> rows);
  std::map<int64_t, QString> mendedKeys_;  // keys this list wrote on load, by rule id
};

// The rules of one profile; the family key is the profile id.
class ProfileRules final : public RuleListNotifier {
 public:
  QCoro::Task<QList<Rule>> build(sc::Ref ref) override;
  int64_t profileId() const { return ref().argument<int64_t>(); }
  // Replaces the profile's rules by the list, with fresh keys in list order.
  void setAll(const QList<Rule>& rules);

 protected:
  std::optional<int64_t> owner() const override { return profileId(); }
};
inline constexpr sc::AsyncNotifierFamily<ProfileRules, int64_t> profileRulesProvider{"profileRulesProvider",
                                                                                     sc::autoDispose};

// The global added rules (no profile).
class GlobalRules final : public RuleListNotifier {
 public:
  QCoro::Task<QList<Rule>> build(sc::Ref ref) override;

 protected:
  std::optional<int64_t> owner() const override { return std::nullopt; }
};
inline constexpr sc::AsyncNotifierProvider<GlobalRules> globalRulesProvider{"globalRulesProvider", sc::autoDispose};

}  // namespace ks
