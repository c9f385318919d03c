#pragma once
// The one editor of the core settings that are set entry by entry (DNS, TUN, sniffer, NTP, the
// general keys). A section's record is stored with a set of keys; a key in the set is an entry
// and only entries take effect. A OverrideSpec (`OverrideSpec`) says which keys a section offers and how
// each is labelled and edited; a target (`OverrideTarget`) says where the pair of keys and record
// lives: app-wide in the patch configuration, or in one profile's overrides. The views show the
// entries as a page (`OverrideView`) or as a section of a longer page (`OverrideSection`).
//
// Declaring a section:
//   class MySpec : public OverrideSpec<TunOverrideKey, ProfileTun> {
//     const OverrideTarget<K, M>& target() const override;   // a PatchOverrideTarget or ProfileOverrideTarget
//     QList<K> values() const override;                        // offered keys, in display order
//     M defaults() const override;                             // what a new or removed entry holds
//     QString label(K, const AppLocalizations&) const override;
//     LabelFn description(K) const override;                   // empty: none
//     OverrideFieldPtr<K, M> fieldOf(K) const override;        // toggleField(...), numberField(...)...
//   };
//   tk::mk<OverrideView<K, M>>(OverrideSpec)  or  tk::mk<OverrideSection<K, M>>(title, OverrideSpec, leadingRows)
#include "platform/state/container.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/surfaces/empty_illustration.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/models/config/custom_profile.h"
#include "verdane/models/config/editor_schema.h"
#include "verdane/models/config/patch_config.h"
#include "verdane/models/config/profile_overrides.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/views/config/config_text_item.h"
#include "verdane/views/config/override/config_rows.h"
#include "verdane/widgets/list_item.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

namespace ks {
class AppLocalizations;
}

namespace ks::views {

using LabelFn = std::function<QString(const AppLocalizations&)>;
using TextValidator = std::function<std::optional<QString>(const QString&, const AppLocalizations&)>;

// The entries of a section: the keys that are set and the record they read from.
template <class K, class M>
struct OverridePair {
  OrderedSet<K> keys;
  M model;
  friend bool operator==(const OverridePair& a, const OverridePair& b) {
    return valueEquals(a.keys, b.keys) && valueEquals(a.model, b.model);
  }
};

// App-wide entries: read from and written to the patch configuration.
template <class K, class M>
struct PatchOverrideTarget {
  std::function<OverridePair<K, M>(const PatchClashConfig&)> read;
  // A copy of the configuration with the pair put in, every other field kept.
  std::function<PatchClashConfig(const PatchClashConfig&, const OverridePair<K, M>&)> write;
  // The page's footer and empty-state text.
  LabelFn description;
};

// One profile's entries: read from its stored overrides (the default overrides when no profile
// has the id) and written with Profiles.updateProfile, which drops writes to an unknown id.
template <class K, class M>
struct ProfileOverrideTarget {
  int64_t profileId = -1;
  // Watched: this section's issues of the profile, shown above the entries. None: no banner.
  std::function<QList<CustomIssue>(tk::WatchRef&)> issues;
  std::function<OverridePair<K, M>(const ProfileOverrides&)> read;
  std::function<ProfileOverrides(const ProfileOverrides&, const OverridePair<K, M>&)> write;
  // None: "Applies to this profile only; anything not added uses its default."
  LabelFn description;
};

namespace override_texts {
// The stored profile's overrides; the default overrides for a profile that is not stored.
const ProfileOverrides& overridesOf(const std::optional<Profile>& stored);
}  // namespace override_texts

// Where a pair lives and how the views read and change it. Every change reads the pair as it is
// when applied, so two changes in a row compose. Immutable; copied into the rows' handlers.
template <class K, class M>
class OverrideTarget {
 public:
  using Pair = OverridePair<K, M>;
  OverrideTarget(PatchOverrideTarget<K, M> t) : kind_(std::move(t)) {}
  OverrideTarget(ProfileOverrideTarget<K, M> t) : kind_(std::move(t)) {}

  bool perProfile() const { return std::holds_alternative<ProfileOverrideTarget<K, M>>(kind_); }
  const PatchOverrideTarget<K, M>* patch() const { return std::get_if<PatchOverrideTarget<K, M>>(&kind_); }
  const ProfileOverrideTarget<K, M>* profile() const { return std::get_if<ProfileOverrideTarget<K, M>>(&kind_); }

  // The pair now, without a dependency.
  Pair current(sc::Container& c) const {
    if (auto* p = patch()) return p->read(c.read(patchClashConfigProvider));
    auto* t = profile();
    return t->read(override_texts::overridesOf(c.read(profileProvider(std::optional<int64_t>(t->profileId)))));
  }
  // `selector` of the pair, watched: the view rebuilds only when that result changes.
  template <class F>
  auto select(tk::WatchRef& ref, F selector) const {
    if (auto* p = patch()) {
      auto read = p->read;
      return ref.watch(sc::select(patchClashConfigProvider,
                                  [read, selector](const PatchClashConfig& config) { return selector(read(config)); }));
    }
    auto* t = profile();
    auto read = t->read;
    return ref.watch(sc::select(profileProvider(std::optional<int64_t>(t->profileId)),
                                [read, selector](const std::optional<Profile>& stored) {
                                  return selector(read(override_texts::overridesOf(stored)));
                                }));
  }
  // select of `selector` applied to the pair's record.
  template <class F>
  auto selectModel(tk::WatchRef& ref, F selector) const {
    return select(ref, [selector](const Pair& pair) { return selector(pair.model); });
  }
  // Applies `change` to the pair current now and writes the result; nothing for a profile that
  // is not stored.
  void update(sc::Container& c, std::function<Pair(const Pair&)> change) const {
    if (auto* p = patch()) {
      auto read = p->read;
      auto write = p->write;
      auto setting = c.notifier(patchClashConfigProvider);
      setting->setValue(write(setting->state(), change(read(setting->state()))));
      return;
    }
    auto* t = profile();
    auto read = t->read;
    auto write = t->write;
    c.notifier(profilesProvider)->updateProfile(t->profileId, [read, write, change](const Profile& stored) {
      Profile next = stored;
      next.overrides = write(stored.overrides, change(read(stored.overrides)));
      return next;
    });
  }
  // A change handler writing one value into the record with `write`; the key set stays.
  template <class V>
  std::function<void(sc::Container&, const V&)> modelWriter(std::function<M(const M&, const V&)> write) const {
    OverrideTarget self = *this;
    return [self, write](sc::Container& c, const V& value) {
      self.update(c, [&](const Pair& pair) { return Pair{pair.keys, write(pair.model, value)}; });
    };
  }

  // The page's word for its entries, the add action's label and the footer text.
  QString entriesText(const AppLocalizations& l) const;
  QString addEntryText(const AppLocalizations& l) const;
  QString descriptionText(const AppLocalizations& l) const;
  bool hasIssues() const { return profile() && bool(profile()->issues); }
  QList<CustomIssue> watchIssues(tk::WatchRef& ref) const { return hasIssues() ? profile()->issues(ref) : QList<CustomIssue>{}; }

 private:
  std::variant<PatchOverrideTarget<K, M>, ProfileOverrideTarget<K, M>> kind_;
};

// The texts shared by both kinds of target (override_editor.cpp).
namespace override_texts {
QString entries(const AppLocalizations& l, bool perProfile);
QString addEntry(const AppLocalizations& l, bool perProfile);
QString profileSettingsDescription(const AppLocalizations& l);
}  // namespace override_texts

template <class K, class M>
QString OverrideTarget<K, M>::entriesText(const AppLocalizations& l) const {
  return override_texts::entries(l, perProfile());
}
template <class K, class M>
QString OverrideTarget<K, M>::addEntryText(const AppLocalizations& l) const {
  return override_texts::addEntry(l, perProfile());
}
template <class K, class M>
QString OverrideTarget<K, M>::descriptionText(const AppLocalizations& l) const {
  if (auto* p = patch()) return p->description ? p->description(l) : QString();
  const auto* t = profile();
  return t->description ? t->description(l) : override_texts::profileSettingsDescription(l);
}

// ---------------------------------------------------------------------------------------
// Fields: what edits one key's value.

// Builds the entry's row (titled by `label`, led by `remove`) and resets the key's value.
template <class K, class M>
class OverrideField {
 public:
  virtual ~OverrideField() = default;
  virtual tk::ViewPtr build(const OverrideTarget<K, M>& target, tk::ViewPtr remove, LabelFn label) const = 0;
  // The record with this key's value taken from `defaults`.
  virtual M reset(const M& model, const M& defaults) const = 0;
};
template <class K, class M>
using OverrideFieldPtr = std::shared_ptr<const OverrideField<K, M>>;

// A field over one value of the record.
template <class K, class M, class V>
class ValueOverrideField : public OverrideField<K, M> {
 public:
  M reset(const M& model, const M& defaults) const override { return write(model, read(defaults)); }
  std::function<V(const M&)> read;
  std::function<M(const M&, const V&)> write;
};

// A switch row.
template <class K, class M>
class ToggleOverrideField : public ValueOverrideField<K, M, bool> {
 public:
  tk::ViewPtr build(const OverrideTarget<K, M>& target, tk::ViewPtr remove, LabelFn label) const override {
    auto row = tk::mk<widgets::ConfigToggleItem>();
    auto read = this->read;
    row->select = [target, read](tk::WatchRef& ref) { return target.selectModel(ref, read); };
    row->title = std::move(label);
    row->onChanged = target.template modelWriter<bool>(this->write);
    row->remove = std::move(remove);
    return row;
  }
};

// Checks of the number and text rows (override_editor.cpp). The text is trimmed first.
namespace override_checks {
// "cannot be empty", "must be a number" or "must be between" with the label; none when valid.
std::optional<QString> numberIssue(const AppLocalizations& l, const QString& label, const QString& text, int64_t min,
                                   int64_t max);
// The number a valid text holds.
std::optional<int64_t> numberOf(const QString& text, int64_t min, int64_t max);
QString trimmed(const QString& text);
}  // namespace override_checks

// A whole number between `min` and `max`, typed in at most `maxLength` characters.
template <class K, class M>
class NumberOverrideField : public ValueOverrideField<K, M, int64_t> {
 public:
  tk::ViewPtr build(const OverrideTarget<K, M>& target, tk::ViewPtr remove, LabelFn label) const override {
    auto row = tk::mk<ConfigTextItem>();
    auto read = this->read;
    row->select = [target, read](tk::WatchRef& ref) {
      return QString::number(target.selectModel(ref, read));
    };
    row->title = label;
    row->maxLength = maxLength;
    row->keyboardType = tk::TextInputType::number;
    row->normalize = &override_checks::trimmed;
    const int64_t lo = min, hi = max;
    row->validator = [label, lo, hi](const QString& text, const AppLocalizations& l) {
      return override_checks::numberIssue(l, label(l), text, lo, hi);
    };
    auto writeNumber = target.template modelWriter<int64_t>(this->write);
    row->onChanged = [writeNumber, lo, hi](sc::Container& c, const QString& text) {
      if (auto n = override_checks::numberOf(text, lo, hi)) writeNumber(c, *n);
    };
    row->leading = std::move(remove);
    return row;
  }
  int64_t min = 0;
  int64_t max = 2147483647;
  int maxLength = 10;
};

// A text of at most `maxLength` characters, trimmed; empty only when `allowEmpty`, else checked
// by `validator` when there is one.
template <class K, class M>
class TextOverrideField : public ValueOverrideField<K, M, QString> {
 public:
  tk::ViewPtr build(const OverrideTarget<K, M>& target, tk::ViewPtr remove, LabelFn label) const override {
    auto row = tk::mk<ConfigTextItem>();
    auto read = this->read;
    row->select = [target, read](tk::WatchRef& ref) { return target.selectModel(ref, read); };
    row->title = std::move(label);
    row->maxLength = maxLength;
    row->normalize = &override_checks::trimmed;
    row->validator = validator;
    row->allowEmpty = allowEmpty;
    row->onChanged = target.template modelWriter<QString>(this->write);
    row->leading = std::move(remove);
    return row;
  }
  int maxLength = 255;
  TextValidator validator;
  bool allowEmpty = false;
};

// One of `options`, labelled by `optionLabel`; the watched `filter` narrows what is offered (the
// current value always stays offered).
template <class K, class M, class V>
class OptionsOverrideField : public ValueOverrideField<K, M, V> {
 public:
  tk::ViewPtr build(const OverrideTarget<K, M>& target, tk::ViewPtr remove, LabelFn label) const override {
    auto row = tk::mk<ConfigOptionsItem<V>>();
    auto read = this->read;
    row->title = std::move(label);
    row->select = [target, read](tk::WatchRef& ref) { return target.selectModel(ref, read); };
    row->onChanged = target.template modelWriter<V>(this->write);
    row->leading = std::move(remove);
    row->options = options;
    row->optionLabel = optionLabel ? optionLabel : std::function<QString(const V&)>(&nameOf);
    row->availability = filter;
    return row;
  }
  // An enumeration member's name, else the value's text.
  static QString nameOf(const V& v) {
    if constexpr (DescribedEnum<V>) return enumName(v);
    else return QVariant::fromValue(v).toString();
  }
  std::vector<V> options;
  std::function<QString(const V&)> optionLabel;
  std::function<std::function<bool(const V&)>(tk::WatchRef&)> filter;
};

// A list of texts, each at most `maxLength` characters and checked by `itemValidator`.
template <class K, class M>
class ListOverrideField : public ValueOverrideField<K, M, QStringList> {
 public:
  tk::ViewPtr build(const OverrideTarget<K, M>& target, tk::ViewPtr remove, LabelFn label) const override {
    auto row = tk::mk<ConfigListEditItem>();
    auto read = this->read;
    row->value = [target, read](tk::WatchRef& ref) { return target.selectModel(ref, read); };
    row->title = std::move(label);
    row->onChanged = target.template modelWriter<QStringList>(this->write);
    row->maxLength = maxLength;
    row->itemValidator = itemValidator;
    row->description = description;
    row->leading = std::move(remove);
    return row;
  }
  int maxLength = 512;
  TextValidator itemValidator;
  LabelFn description;
};

// Shorthands for a OverrideSpec's fieldOf: the field over a record member `member` (or read/write pair).
template <class K, class M, class V>
std::pair<std::function<V(const M&)>, std::function<M(const M&, const V&)>> memberAccess(V M::*member) {
  return {[member](const M& m) { return m.*member; },
          [member](const M& m, const V& v) {
            M next = m;
            next.*member = v;
            return next;
          }};
}
template <class K, class M>
OverrideFieldPtr<K, M> toggleField(bool M::*member) {
  auto f = std::make_shared<ToggleOverrideField<K, M>>();
  std::tie(f->read, f->write) = memberAccess<K, M, bool>(member);
  return f;
}
template <class K, class M>
OverrideFieldPtr<K, M> numberField(int64_t M::*member, int64_t min, int64_t max, int maxLength) {
  auto f = std::make_shared<NumberOverrideField<K, M>>();
  std::tie(f->read, f->write) = memberAccess<K, M, int64_t>(member);
  f->min = min;
  f->max = max;
  f->maxLength = maxLength;
  return f;
}
template <class K, class M>
OverrideFieldPtr<K, M> textField(QString M::*member, int maxLength, TextValidator validator, bool allowEmpty) {
  auto f = std::make_shared<TextOverrideField<K, M>>();
  std::tie(f->read, f->write) = memberAccess<K, M, QString>(member);
  f->maxLength = maxLength;
  f->validator = std::move(validator);
  f->allowEmpty = allowEmpty;
  return f;
}
template <class K, class M, class V>
OverrideFieldPtr<K, M> optionsField(V M::*member, std::vector<V> options, std::function<QString(const V&)> optionLabel = {}) {
  auto f = std::make_shared<OptionsOverrideField<K, M, V>>();
  std::tie(f->read, f->write) = memberAccess<K, M, V>(member);
  f->options = std::move(options);
  f->optionLabel = std::move(optionLabel);
  return f;
}
template <class K, class M>
OverrideFieldPtr<K, M> listField(QStringList M::*member, int maxLength, TextValidator itemValidator = {}, LabelFn description = {}) {
  auto f = std::make_shared<ListOverrideField<K, M>>();
  std::tie(f->read, f->write) = memberAccess<K, M, QStringList>(member);
  f->maxLength = maxLength;
  f->itemValidator = std::move(itemValidator);
  f->description = std::move(description);
  return f;
}

// ---------------------------------------------------------------------------------------
// Specs.

// Quick edit of every entry at once as YAML: a OverrideSpec that offers it returns itself from
// OverrideSpec::quickEdit.
template <class K, class M>
class OverrideQuickEdit {
 public:
  virtual ~OverrideQuickEdit() = default;
  // The YAML text of the set entries.
  virtual QString overrideYaml(const M& model, const OrderedSet<K>& keys) const = 0;
  // The keys the text sets and the model with its values applied; throws on a bad text.
  virtual OverridePair<K, M> applyOverrideYaml(const M& model, const QString& text) const = 0;
  virtual EditorSchema schema() const = 0;
};

// Names of the section a key is listed under (the default of sectionOf), override_editor.cpp.
namespace override_texts {
QString optionsSection(const AppLocalizations& l);
}

// A section of core settings described once: its keys, their labels, sections, help texts,
// default values and fields. Immutable; shared by the views that show it.
template <class K, class M>
class OverrideSpec {
 public:
  using Key = K;
  using Model = M;
  using Pair = OverridePair<K, M>;
  virtual ~OverrideSpec() = default;

  virtual const OverrideTarget<K, M>& target() const = 0;
  // The offered keys, in display order.
  virtual QList<K> values() const = 0;
  // What a new entry starts at and a removed entry returns to.
  virtual M defaults() const = 0;
  virtual QString label(K key, const AppLocalizations& l) const = 0;
  // The key's help text; an empty function: none.
  virtual LabelFn description(K key) const = 0;
  virtual QString sectionOf(K, const AppLocalizations& l) const { return override_texts::optionsSection(l); }
  // Extra footer lines of a section's keys; may watch state.
  virtual QStringList notesOf(tk::WatchRef&, const QList<K>&, const AppLocalizations&) const { return {}; }
  virtual OverrideFieldPtr<K, M> fieldOf(K key) const = 0;
  // The page's title and empty-state picture (unused by a OverrideSpec shown only as a section).
  virtual QString title(const AppLocalizations&) const { return {}; }
  virtual tessel::IllustrationPtr illustration() const { return nullptr; }
  // Quick edit, when the OverrideSpec offers it.
  virtual const OverrideQuickEdit<K, M>* quickEdit() const { return nullptr; }

  // The keys grouped by section name, sections in the order their names first occur.
  std::vector<std::pair<QString, QList<K>>> sectionsOf(const AppLocalizations& l, const QList<K>& keys) const {
    std::vector<std::pair<QString, QList<K>>> out;
    for (K k : keys) {
      const QString name = sectionOf(k, l);
      auto it = std::find_if(out.begin(), out.end(), [&](const auto& s) { return s.first == name; });
      if (it == out.end()) out.push_back({name, {k}});
      else it->second << k;
    }
    return out;
  }
  // The help texts of the keys that have one, one a line; none without any.
  std::optional<QString> footerOf(const QList<K>& keys, const AppLocalizations& l) const {
    QStringList lines;
    for (K k : keys)
      if (LabelFn d = description(k)) lines << d(l);
    if (lines.isEmpty()) return std::nullopt;
    return lines.join(QLatin1Char('\n'));
  }
  // The pair without `keys`, their values reset to the defaults.
  Pair withoutKeys(const Pair& pair, const QList<K>& keys) const {
    Pair out = pair;
    const M d = defaults();
    for (K k : keys) {
      out.model = fieldOf(k)->reset(out.model, d);
      out.keys.remove(k);
    }
    return out;
  }
  // The pair with `key` added, its value starting at the default.
  Pair withKey(const Pair& pair, K key) const {
    Pair out = pair;
    out.model = fieldOf(key)->reset(out.model, defaults());
    out.keys.insert(key);
    return out;
  }
  // The quick-edit merge: the pair `current` after the text went from `opening` to `edited`.
  // Entries set meanwhile but not in the opening text stay; entries whose lines were deleted are
  // removed and reset. Throws (nothing changed) when the edited text cannot be read.
  Pair mergedQuickEdit(const Pair& current, const QString& edited, const QString& opening) const;
};
template <class K, class M>
using OverrideSpecPtr = std::shared_ptr<const OverrideSpec<K, M>>;

// ---------------------------------------------------------------------------------------
// Views. The views work on the OverrideSpec seen through detail::OverrideEditor (keys numbered in
// `values` order), so their code is shared by every section.

namespace detail {

class OverrideEditor {
 public:
  virtual ~OverrideEditor() = default;
  // The offered keys, numbered 0 to count() - 1 in `values` order; a stored key outside them is not shown.
  virtual int count() const = 0;
  virtual QString label(int i, const AppLocalizations& l) const = 0;
  virtual std::optional<QString> description(int i, const AppLocalizations& l) const = 0;
  virtual std::vector<std::pair<QString, std::vector<int>>> sections(const std::vector<int>& shown,
                                                                     const AppLocalizations& l) const = 0;
  virtual std::optional<QString> footer(const std::vector<int>& shown, const AppLocalizations& l) const = 0;
  virtual QStringList notes(tk::WatchRef& ref, const std::vector<int>& shown, const AppLocalizations& l) const = 0;
  // The numbers of the set keys, watched / now.
  virtual std::vector<int> watchSet(tk::WatchRef& ref) const = 0;
  virtual std::vector<int> setNow(sc::Container& c) const = 0;
  virtual void add(sc::Container& c, int i) const = 0;
  virtual void remove(sc::Container& c, int i) const = 0;
  virtual tk::ViewPtr entry(int i, tk::ViewPtr remove) const = 0;
  virtual bool perProfile() const = 0;
  virtual bool hasIssues() const = 0;
  virtual QList<CustomIssue> watchIssues(tk::WatchRef& ref) const = 0;
  virtual QString entriesText(const AppLocalizations& l) const = 0;
  virtual QString addEntryText(const AppLocalizations& l) const = 0;
  virtual QString descriptionText(const AppLocalizations& l) const = 0;
  virtual QString title(const AppLocalizations& l) const = 0;
  virtual tessel::IllustrationPtr illustration() const = 0;
  virtual bool hasQuickEdit() const = 0;
  virtual EditorSchema schema() const = 0;
  // The quick-edit text of the pair now.
  virtual QString openingText(sc::Container& c) const = 0;
  // Merges the edited text into the pair now (see OverrideSpec::mergedQuickEdit); throws, writing
  // nothing, when the text cannot be read.
  virtual void mergeQuickEdit(sc::Container& c, const QString& edited, const QString& opening) const = 0;
};
using OverrideEditorPtr = std::shared_ptr<const OverrideEditor>;

template <class K, class M>
OverrideEditorPtr editorOf(OverrideSpecPtr<K, M> entrySpec);

// override_editor.cpp
tk::ViewPtr overridePage(OverrideEditorPtr editor);
tk::ViewPtr overrideSection(LabelFn title, OverrideEditorPtr editor, tk::Views leading);
void openOverrideAddSheet(tk::BuildContext& ctx, sc::Container& c, OverrideEditorPtr editor);

}  // namespace detail

// The page of a OverrideSpec: the entries by section, the add and quick-edit bar actions, the empty
// state when nothing is set. Immutable.
template <class K, class M>
class OverrideView : public tk::StatelessView {
 public:
  explicit OverrideView(OverrideSpecPtr<K, M> entrySpec) : entrySpec(std::move(entrySpec)) {}
  tk::ViewPtr build(tk::BuildContext&) const override { return detail::overridePage(detail::editorOf(entrySpec)); }
  OverrideSpecPtr<K, M> entrySpec;
};

// The OverrideSpec embedded in a longer settings page: `leading` rows, the entries, then an add row while
// some key is not set; the target's description and the keys' help texts as its footer.
template <class K, class M>
class OverrideSection : public tk::StatelessView {
 public:
  OverrideSection(LabelFn title, OverrideSpecPtr<K, M> entrySpec, tk::Views leading = {})
      : title(std::move(title)), entrySpec(std::move(entrySpec)), leading(std::move(leading)) {}
  tk::ViewPtr build(tk::BuildContext&) const override {
    return detail::overrideSection(title, detail::editorOf(entrySpec), leading);
  }
  LabelFn title;
  OverrideSpecPtr<K, M> entrySpec;
  tk::Views leading;
};

// Opens the add sheet of the OverrideSpec's missing keys; each pick adds its key at the default value.
template <class K, class M>
void showOverrideAddSheet(tk::BuildContext& ctx, sc::Container& c, OverrideSpecPtr<K, M> entrySpec) {
  detail::openOverrideAddSheet(ctx, c, detail::editorOf(std::move(entrySpec)));
}

}  // namespace ks::views

#include "verdane/views/config/override/override_editor_impl.h"
