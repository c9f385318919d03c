/*
 * Adapts a typed section description to the numbered interface that the shared views call, and
 * merges quick-edit text into stored entries. An entry's number is its position in the offered-key
 * list, which is copied once at construction so that numbers stay stable for the adapter's life.
 * Reads go through the section's target and are turned into numbers; changes turn a number back
 * into a key and hand the target a function that it applies to the pair current at that moment.
 * Quick edit needs the text from openingText kept until mergeQuickEdit, because deletions are
 * found by comparing the edited text with it.
 */
#pragma once
// The templates behind override_editor.h: the quick-edit merge and the OverrideSpec seen with its keys
// numbered, which the shared views work on. Included by override_editor.h only.
#include "verdane/features/editor/relaxed_yaml.h"

namespace ks::views {

// With opening keys {a, b}, edited keys {b, c} and current keys {a, b, d}, the result is {b, c,
// d}: d was set meanwhile and stays, while a was deleted from the text, so its value returns to
// the default. Without quick edit, or with unchanged text, the current pair comes back as it is.
template <class K, class M>
OverridePair<K, M> OverrideSpec<K, M>::mergedQuickEdit(const Pair& current, const QString& edited,
                                                       const QString& opening) const {
  const OverrideQuickEdit<K, M>* q = quickEdit();
  if (!q || edited == opening) return current;
  // Only the keys matter here; the values parsed from the opening text are dropped.
  const OrderedSet<K> openingKeys = q->applyOverrideYaml(current.model, opening).keys;
  const Pair read = features::readRelaxed(edited, q->schema(),
                                          [&](const QString& text) { return q->applyOverrideYaml(current.model, text); });
  OrderedSet<K> keys = read.keys;
  for (K k : current.keys)
    if (!openingKeys.contains(k)) keys.insert(k);
  QList<K> removed;
  for (K k : openingKeys)
    if (!read.keys.contains(k)) removed << k;
  // Removed keys are already missing from `keys`; this call is needed to reset their values in the
  // record.
  return withoutKeys(Pair{keys, read.model}, removed);
}

namespace detail {

template <class K, class M>
class OverrideEditorOf final : public OverrideEditor {
 public:
  // The initializers build on each other, so spec_, values_ and offered_ must stay declared in
  // this order.
  explicit OverrideEditorOf(OverrideSpecPtr<K, M> entrySpec)
      : spec_(std::move(entrySpec)), values_(spec_->values()), offered_(int(values_.size())) {}

  int count() const override { return offered_; }
  QString label(int i, const AppLocalizations& l) const override { return spec_->label(values_[i], l); }
  std::optional<QString> description(int i, const AppLocalizations& l) const override {
    if (LabelFn d = spec_->description(values_[i])) return d(l);
    return std::nullopt;
  }
  std::vector<std::pair<QString, std::vector<int>>> sections(const std::vector<int>& shown,
                                                             const AppLocalizations& l) const override {
    std::vector<std::pair<QString, std::vector<int>>> out;
    for (const auto& [name, keys] : spec_->sectionsOf(l, keysOf(shown))) {
      std::vector<int> numbers;
      // The lookup finds each key, since keysOf took them from values_.
      for (K k : keys) numbers.push_back(int(values_.indexOf(k)));
      out.push_back({name, numbers});
    }
    return out;
  }
  std::optional<QString> footer(const std::vector<int>& shown, const AppLocalizations& l) const override {
    return spec_->footerOf(keysOf(shown), l);
  }
  QStringList notes(tk::WatchRef& ref, const std::vector<int>& shown, const AppLocalizations& l) const override {
    return spec_->notesOf(ref, keysOf(shown), l);
  }
  std::vector<int> watchSet(tk::WatchRef& ref) const override {
    // The selector captures its own copy of the list rather than `this`, so it does not depend on
    // the adapter's lifetime.
    const QList<K> values = values_;
    return spec_->target().select(ref, [values](const OverridePair<K, M>& pair) { return numbersOf(values, pair.keys); });
  }
  std::vector<int> setNow(sc::Container& c) const override {
    return numbersOf(values_, spec_->target().current(c).keys);
  }
  // Adding a key that is already set puts its value back to the default, because withKey resets
  // before inserting.
  void add(sc::Container& c, int i) const override {
    const K key = values_[i];
    OverrideSpecPtr<K, M> entrySpec = spec_;
    spec_->target().update(c, [entrySpec, key](const OverridePair<K, M>& pair) { return entrySpec->withKey(pair, key); });
  }
  void remove(sc::Container& c, int i) const override {
    const K key = values_[i];
    OverrideSpecPtr<K, M> entrySpec = spec_;
    spec_->target().update(c, [entrySpec, key](const OverridePair<K, M>& pair) { return entrySpec->withoutKeys(pair, {key}); });
  }
  tk::ViewPtr entry(int i, tk::ViewPtr remove) const override {
    const K key = values_[i];
    OverrideSpecPtr<K, M> entrySpec = spec_;
    return spec_->fieldOf(key)->build(spec_->target(), std::move(remove),
                                      [entrySpec, key](const AppLocalizations& l) { return entrySpec->label(key, l); });
  }
  bool perProfile() const override { return spec_->target().perProfile(); }
  bool hasIssues() const override { return spec_->target().hasIssues(); }
  QList<CustomIssue> watchIssues(tk::WatchRef& ref) const override { return spec_->target().watchIssues(ref); }
  QString entriesText(const AppLocalizations& l) const override { return spec_->target().entriesText(l); }
  QString addEntryText(const AppLocalizations& l) const override { return spec_->target().addEntryText(l); }
  QString descriptionText(const AppLocalizations& l) const override { return spec_->target().descriptionText(l); }
  QString title(const AppLocalizations& l) const override { return spec_->title(l); }
  tessel::IllustrationPtr illustration() const override { return spec_->illustration(); }
  bool hasQuickEdit() const override { return spec_->quickEdit() != nullptr; }
  EditorSchema schema() const override { return hasQuickEdit() ? spec_->quickEdit()->schema() : EditorSchema::config; }
  QString openingText(sc::Container& c) const override {
    if (!hasQuickEdit()) return {};
    const OverridePair<K, M> pair = spec_->target().current(c);
    return spec_->quickEdit()->overrideYaml(pair.model, pair.keys);
  }
  void mergeQuickEdit(sc::Container& c, const QString& edited, const QString& opening) const override {
    if (edited == opening) return;
    // Read against the pair now first, so a bad text throws before anything is written.
    const OverridePair<K, M> now = spec_->target().current(c);
    const OverridePair<K, M> merged = spec_->mergedQuickEdit(now, edited, opening);
    OverrideSpecPtr<K, M> entrySpec = spec_;
    // If the pair is still the one read above, the merge already made is used; otherwise the text
    // is merged again into the newer pair, so a change in between is not overwritten.
    spec_->target().update(c, [entrySpec, edited, opening, now, merged](const OverridePair<K, M>& pair) {
      return pair == now ? merged : entrySpec->mergedQuickEdit(pair, edited, opening);
    });
  }

 private:
  QList<K> keysOf(const std::vector<int>& numbers) const {
    QList<K> out;
    for (int i : numbers) out << values_[i];
    return out;
  }
  // Walks the offered keys, not the set, so numbers come out ascending in display order whatever
  // order the keys were added in. With values {x, y, z} and keys {z, x, w} the result is {0, 2}; w
  // is not offered and is left out.
  static std::vector<int> numbersOf(const QList<K>& values, const OrderedSet<K>& keys) {
    std::vector<int> out;
    for (qsizetype i = 0; i < values.size(); ++i)
      if (keys.contains(values[i])) out.push_back(int(i));
    return out;
  }
  OverrideSpecPtr<K, M> spec_;
  QList<K> values_;  // the offered keys
  int offered_;
};

template <class K, class M>
OverrideEditorPtr editorOf(OverrideSpecPtr<K, M> entrySpec) {
  return std::make_shared<OverrideEditorOf<K, M>>(std::move(entrySpec));
}

}  // namespace detail

}  // namespace ks::views
