/*
 * Keeps the rules of one profile, and the global rules, in an order given by text keys, so that
 * moving a rule writes one row and not the whole list. Loaded rows pass through mended, which
 * replaces unusable keys and writes the new ones back in the background. The editing methods work
 * out keys from the neighbours, then give the next list and its database write to optimistic
 * together. Both lists share this code and differ in their query; setAll exists for a profile's
 * list alone.
 */
#include "verdane/providers/list_rules.h"
#include "verdane/common/storage/ids.h"
#include "verdane/database/daos.h"
#include "verdane/models/app/stored_items.h"

#include <QSet>

namespace ks {

namespace {

const QString kRules = QStringLiteral("rules");

// The first letter tells how long the integer part is, itself included: "a" and "Z" give 2, "b"
// and "Y" give 3, "z" and "A" give 27. Zero means the character cannot start a key.
int integerLength(QChar head) {
  const char16_t c = head.unicode();
  if (c >= 'a' && c <= 'z') return c - 'a' + 2;
  if (c >= 'A' && c <= 'Z') return 'Z' - c + 2;
  return 0;
}

// An index outside the list gives no key, so callers can pass -1 or the size and get an open end.
// An empty key counts as none.
std::optional<QString> keyOf(const QList<Rule>& list, qsizetype i) {
  if (i < 0 || i >= list.size()) return std::nullopt;
  const auto& key = list[i].order;
  return key && !key->isEmpty() ? key : std::nullopt;
}

}  // namespace

// "a0" is a bare integer and passes, as does "a0V" with the fraction "V". "b0" is too short, since
// "b" asks for three characters, and "a0V0" fails for its closing zero.
bool isOrderKey(const QString& key) {
  if (key.isEmpty()) return false;
  const int length = integerLength(key[0]);
  if (length == 0 || key.size() < length) return false;
  for (QChar c : key) {
    const char16_t u = c.unicode();
    if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))) return false;
  }
  // The smallest integer has no key below it, and a fraction never ends in its zero digit.
  if (key == QStringLiteral("A00000000000000000000000000")) return false;
  return key.size() == length || !key.endsWith(QLatin1Char('0'));
}

MendedRuleKeys mendRuleKeys(QList<Rule> rules) {
  MendedRuleKeys out;
  std::optional<QString> last;
  // Usable means well formed and strictly above the last key kept, so a duplicate fails as well as
  // a missing key.
  auto good = [&last](const Rule& r) { return r.order && isOrderKey(*r.order) && (!last || *r.order > *last); };
  qsizetype i = 0;
  while (i < rules.size()) {
    if (good(rules[i])) {
      last = rules[i].order;
      ++i;
      continue;
    }
    // last stands still during this scan, so the rule that ends the run has a key above it and the
    // gap is not empty. For "a0", "a0", "a2" the second rule gets a key between "a0" and "a2".
    qsizetype j = i;
    while (j < rules.size() && !good(rules[j])) ++j;
    // A run that reaches the end has no upper key. In "a0", "a9", "a1" the "a9" is kept and the
    // last rule gets a new key above it.
    const std::optional<QString> upper = j < rules.size() ? rules[j].order : std::nullopt;
    const QStringList keys = Indexing::generateNKeysBetween(last, upper, int(j - i));
    for (qsizetype k = i; k < j; ++k) {
      rules[k].order = keys[k - i];
      out.changed.append({rules[k].id, keys[k - i]});
    }
    last = keys.last();
    i = j;
  }
  out.rules = std::move(rules);
  return out;
}

// ---- the shared operations ----

QList<Rule> RuleListNotifier::mended(QList<Rule> rows) {
  MendedRuleKeys m = mendRuleKeys(std::move(rows));
  QList<std::pair<int64_t, QString>> fresh;
  for (const auto& [id, key] : m.changed) {
    // Remembers the key given to each id, so the same mending of the same rule is not written
    // twice.
    auto it = mendedKeys_.find(id);
    if (it != mendedKeys_.end() && it->second == key) continue;  // a read from before our write
    mendedKeys_[id] = key;
    fresh.append({id, key});
  }
  if (!fresh.isEmpty()) {
    db::AppDatabase* database = &this->database();
    // Runs on its own while the mended list is returned at once; the closure carries the database
    // pointer and the keys, not the notifier.
    auto write = [database, fresh]() -> QCoro::Task<void> {
      auto done = database->run([fresh](db::Database& d) {
        d.transaction([&] {
          for (const auto& [id, key] : fresh) d.rulesDao().order(key, id);
        });
      });
      co_await std::move(done);
    };
    rt::spawn(write(), QStringLiteral("order keys of loaded rules"));
  }
  return std::move(m.rules);
}

void RuleListNotifier::setValue(QList<Rule> rows) { OptimisticNotifier<QList<Rule>>::setValue(mended(std::move(rows))); }

QCoro::Task<QList<Rule>> RuleListNotifier::settledRules(sc::Ref ref, std::function<QList<Rule>(db::Database&)> query) {
  RowSource<QList<Rule>> source{{kRules}, std::move(query), true};
  auto first = settled(ref, std::move(source));
  QList<Rule> rows = co_await std::move(first);
  co_return mended(std::move(rows));
}

// Writes the row alone and leaves the shown list untouched.
QCoro::Task<void> RuleListNotifier::persistRule(Rule rule) {
  const std::optional<int64_t> profile = owner();
  auto done = database().run([profile, rule](db::Database& d) { d.rulesDao().putRule(rule, profile); });
  co_await std::move(done);
}

void RuleListNotifier::put(const Rule& rule) {
  QList<Rule> next = value();
  // A key that is no order key would be stored and move the rule on the next read: none instead.
  Rule keyed = rule;
  if (keyed.order && !isOrderKey(*keyed.order)) keyed.order.reset();
  // The first rule's key is passed along because a rule not found below goes to the front.
  const Rule saved = keyed.autoOrder(keyOf(next, 0));
  bool found = false;
  for (qsizetype i = 0; i < next.size(); ++i) {
    if (next[i].id != rule.id) continue;
    next[i] = saved;
    found = true;
    break;
  }
  if (!found) next.prepend(saved);
  const std::optional<int64_t> profile = owner();
  optimistic(std::move(next), onDatabase(&database(), [profile, saved](db::Database& d) { d.rulesDao().putRule(saved, profile); }));
}

void RuleListNotifier::putAll(const QList<Rule>& rules) {
  if (rules.isEmpty()) return;
  const QList<Rule> current = value();
  // The new keys all lie below the first existing one, matching added + current; keys the rules
  // brought along are overwritten. The rules must be new to the list, as no earlier copy is taken
  // out.
  const QStringList keys = Indexing::generateNKeysBetween(std::nullopt, keyOf(current, 0), int(rules.size()));
  QList<Rule> added = rules;
  for (qsizetype i = 0; i < added.size(); ++i) added[i].order = keys[i];
  const std::optional<int64_t> profile = owner();
  optimistic(added + current, onDatabase(&database(), [profile, added](db::Database& d) {
               d.transaction([&] {
                 for (const auto& r : added) d.rulesDao().putRule(r, profile);
               });
             }));
}

void RuleListNotifier::delAll(const QList<int64_t>& ids) {
  // The set also drops repeated ids before they reach the database.
  const QSet<int64_t> gone(ids.begin(), ids.end());
  QList<Rule> next;
  for (const auto& r : value())
    if (!gone.contains(r.id)) next << r;
  const QList<int64_t> list(gone.begin(), gone.end());
  optimistic(std::move(next), onDatabase(&database(), [list](db::Database& d) { d.rulesDao().delRules(list); }));
}

void RuleListNotifier::order(qsizetype from, qsizetype to) {
  const QList<Rule> current = value();
  // An index out of range is ignored quietly, while a missing key below throws.
  if (from < 0 || to < 0 || from >= current.size() || to >= current.size()) return;
  // to is the index after the move. Moving 0 to 2 in "a0", "a1", "a2", "a3" leaves the rule
  // between "a2" and "a3", and it alone gets a new key.
  QList<Rule> list = copyAndReorder(current, from, to);
  // Neighbours with equal or damaged keys leave none between them: the move fails to its caller
  // before anything is shown or written.
  const std::optional<QString> key = Indexing::generateKeyBetween(keyOf(list, to - 1), keyOf(list, to + 1));
  if (!key) throw StateError(QStringLiteral("no order key between the neighbours"));
  list[to].order = key;
  const int64_t id = list[to].id;
  const QString written = *key;
  optimistic(std::move(list), onDatabase(&database(), [id, written](db::Database& d) { d.rulesDao().order(written, id); }));
}

void RuleListNotifier::insertAfterEach(const OrderedMap<int64_t, Rule>& copies) {
  const QList<Rule> current = value();
  QList<Rule> next;
  QList<Rule> inserted;
  for (qsizetype i = 0; i < current.size(); ++i) {
    next << current[i];
    const Rule* add = copies.find(current[i].id);
    if (!add) continue;
    Rule r = *add;
    // The neighbours come from current, not next: a rule gets at most one copy, so each gap is
    // used once. After the last rule the upper end is open.
    r.order = Indexing::generateKeyBetween(keyOf(current, i), keyOf(current, i + 1));
    next << r;
    inserted << r;
  }
  if (inserted.isEmpty()) return;
  const std::optional<int64_t> profile = owner();
  optimistic(std::move(next), onDatabase(&database(), [profile, inserted](db::Database& d) {
               d.transaction([&] {
                 for (const auto& r : inserted) d.rulesDao().putRule(r, profile);
               });
             }));
}

// ---- the two lists ----

QCoro::Task<QList<Rule>> ProfileRules::build(sc::Ref ref) {
  const int64_t id = ref.argument<int64_t>();
  auto read = settledRules(ref, [id](db::Database& d) { return d.rulesDao().queryProfileRules(id); });
  QList<Rule> rows = co_await std::move(read);
  co_return rows;
}

void ProfileRules::setAll(const QList<Rule>& rules) {
  // Keys start afresh, since the given rules replace the profile's whole list and their old keys
  // may come from another one.
  const QStringList keys = Indexing::generateNKeys(int(rules.size()));
  QList<Rule> next = rules;
  const int64_t profile = profileId();
  for (qsizetype i = 0; i < next.size(); ++i) {
    next[i].order = keys[i];
    next[i].profileId = profile;
  }
  // next is passed without a move because the closure in the same call copies it, and the order in
  // which arguments are evaluated is not fixed.
  optimistic(next, onDatabase(&database(), [profile, next](db::Database& d) {
               db::Batch batch;
               d.rulesDao().setProfileRulesWithBatch(profile, batch, next);
               d.runBatch(batch);
             }));
}

QCoro::Task<QList<Rule>> GlobalRules::build(sc::Ref ref) {
  // Takes the same loading path as ProfileRules, so global rules get their keys mended too.
  auto read = settledRules(ref, [](db::Database& d) { return d.rulesDao().queryGlobalRules(); });
  QList<Rule> rows = co_await std::move(read);
  co_return rows;
}

}  // namespace ks
