/*
 * Shows a sheet of rule presets to tick and turns the ticked ones into parsed rules. `presetTable`
 * fixes the order both of the rows and of the resulting rules, while the sheet's state holds just
 * the ticked presets. A tap toggles a preset inside `setState`, which rebuilds the rows and adds
 * or removes the confirm action. Confirming runs `rulesOfPresets`, closes the sheet and then calls
 * `onPick`.
 */
#include "verdane/features/form/rule_presets.h"

#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/controls/emoji_text.h"
#include "tessel_ui/controls/list.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/code_font.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/text_style.h"
#include "verdane/features/form/form_glyphs.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/enum_ext.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/preview_choice.h"

#include <algorithm>

namespace ks::features {

namespace ctxx = tessel::BuildContextExtension;

namespace {

// The single source of row order, row count and output order; a preset missing here is neither
// shown nor turned into rules. Built once, so the returned reference stays valid between calls.
const std::vector<RulePreset>& presetTable() {
  static const std::vector<RulePreset> all{RulePreset::blockQuic,     RulePreset::blockStun,           RulePreset::blockDot,
                                           RulePreset::blockLoopback, RulePreset::lanDirect,          RulePreset::systemServicesDirect,
                                           RulePreset::bittorrentDirect};
  return all;
}

// Every rule line of a preset on its own line, in the code font in tertiary.
tk::ViewPtr presetSubtitle(tk::BuildContext& ctx, RulePreset p) {
  tk::TextStyle style = tessel::FontFamilyTextStyle::toJetBrainsMono(tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::footnote));
  style.color = ctxx::colorScheme(ctx).tertiary;
  tk::Views lines;
  for (const QString& line : rulePresetRules(p)) {
    auto t = tk::mk<tk::Text>(line, style);
    // A long rule is cut rather than wrapped, so the subtitle has exactly as many lines as the
    // preset has rules.
    t->maxLines = 1;
    t->softWrap = false;
    t->overflow = tk::TextOverflow::ellipsis;
    lines.push_back(t);
  }
  auto column = tk::mk<tk::Column>(lines);
  column->crossAxisAlignment = tk::CrossAxisAlignment::start;
  column->mainAxisSize = tk::MainAxisSize::min;
  return column;
}

class RulePresetSheetState : public tk::State<RulePresetSheet> {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
    const auto& table = presetTable();
    tessel::TesselListConfig config;
    config.itemCount = int(table.size());
    // Rows look up `ticked_` when they are built, so a toggle shows once `setState` has rebuilt
    // the list.
    config.itemBuilder = [this, &l](tk::BuildContext& c, int i) -> tk::ViewPtr { return row(c, l, presetTable()[size_t(i)], i); };
    auto list = tk::mk<tessel::TesselListView>(config);
    list->padding = widgets::pageInsets(ctx, ctxx::contentTopPadding(ctx), ctxx::bottomInset(ctx) + 20);
    auto page = ui::baseScaffold(l.quickActions(), list);
    // With nothing ticked the page has no confirm action, so the confirm path starts from a build
    // with at least one ticked preset.
    if (!ticked_.empty()) {
      tessel::IconButtonData confirm;
      confirm.glyph = FormGlyphs::check();
      confirm.tooltip = l.confirm();
      tk::BuildContext* c = &ctx;
      confirm.onPressed = [this, c] { handleConfirm(*c); };
      page->confirmation = confirm;
    }
    return page;
  }

 private:
  tk::ViewPtr row(tk::BuildContext& ctx, const AppLocalizations& l, RulePreset p, int index) {
    const bool on = std::find(ticked_.begin(), ticked_.end(), p) != ticked_.end();
    const QString label = rulePresetLabel(l, p);
    auto item = tk::mk<tessel::DecorationListItem>(tk::mk<tk::Text>(label));
    auto glyph = tk::mk<tessel::GlyphIcon>(FormGlyphs::preset(p));
    glyph->size = 24;
    glyph->color = ctxx::colorScheme(ctx).onSurfaceVariant;
    item->leading = glyph;
    item->subtitle = presetSubtitle(ctx, p);
    item->selected = on;
    if (on) item->trailing = tk::mk<tessel::SelectionCheck>();
    item->onTap = [this, p] { handleToggle(p); };
    item->separated = true;
    tk::SemanticsConfiguration sem;
    sem.label = label;
    sem.isButton = true;
    sem.isChecked = on;
    const int n = int(presetTable().size());
    // The position in the table tells the row whether it is first, in the middle or last, so it
    // needs the count of the whole table.
    return tk::mk<tk::Semantics>(sem, tk::mk<tessel::ItemPositionProvider>(tessel::itemPositionOf(index, n), item));
  }

  // Adds the preset when absent and removes it when present, so `ticked_` holds no duplicates.
  void handleToggle(RulePreset p) {
    setState([&] {
      auto at = std::find(ticked_.begin(), ticked_.end(), p);
      if (at != ticked_.end()) ticked_.erase(at);
      else ticked_.push_back(p);
    });
  }

  void handleConfirm(tk::BuildContext& ctx) {
    // The rules are made before the pop, because they read `ticked_`, which may be gone
    // afterwards. From the pop on, only the locals `rules` and `pick` are used.
    const QList<Rule> rules = rulesOfPresets(ticked_);
    auto pick = view().onPick;  // the state may go with the sheet
    ctxx::safeNestedPop(ctx);
    if (pick) pick(rules);
  }

  // Serves membership tests only; its order does not reach the result.
  std::vector<RulePreset> ticked_;  // in ticking order
};

}  // namespace

// Walks the table and not the argument, so a preset given twice yields its rules once and an empty
// argument yields an empty list. Ticking `bittorrentDirect` and then `blockQuic` still puts the
// `blockQuic` rules first.
QList<Rule> rulesOfPresets(const std::vector<RulePreset>& ticked) {
  QList<Rule> out;
  for (RulePreset p : presetTable()) {
    if (std::find(ticked.begin(), ticked.end(), p) == ticked.end()) continue;
    // Parses afresh on each call, so two calls with the same presets give separate rule objects.
    for (const QString& line : rulePresetRules(p)) out.push_back(Rule::parse(line));
  }
  return out;
}

std::unique_ptr<tk::StateBase> RulePresetSheet::createState() const { return std::make_unique<RulePresetSheetState>(); }

}  // namespace ks::features
