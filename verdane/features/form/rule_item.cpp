/*
 * Builds the list rows for a routing rule and decides how its target is coloured and when it
 * counts as invalid. `RuleItem::build` asks `ruleTargetLook` for a colour, an invalid flag and a
 * message, then places type and payload on one side and the target on the other inside a
 * `LayoutBuilder`, since the split depends on the row's width. `RuleStatusItem` shows the raw rule
 * with a switch instead. Both rows keep no state of their own: taps go out through callbacks, and
 * a changed look comes from the caller building the row again.
 */
#include "verdane/features/form/rule_item.h"

#include "platform/toolkit/painting/text_painter.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/checkbox.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/controls/switch.h"
#include "tessel_ui/overlays/common_button.h"
#include "verdane/widgets/dialogs.h"
#include "tessel_ui/overlays/popup_value_text.h"
#include "tessel_ui/theme/code_font.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/measure.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "verdane/l10n/l10n.h"
#include "verdane/widgets/app_context.h"

#include <algorithm>

namespace ks::features {

namespace ctxx = tessel::BuildContextExtension;

// Taken from the theme's measures, so a title height of 20 and a subtitle height of 16 would give
// 50. `RuleItem::build` sizes its row with this same function, so a caller that needs the row's
// extent gets the height really used.
double ruleItemHeight(tk::BuildContext& ctx) {
  const tessel::Measure& m = tessel::MeasureScope::of(ctx);
  return m.listTitleHeight() + m.listSubtitleHeight() + 14;
}

namespace {
// Equality is the rule's own `==` and the hash its `hashCode`, so the two must agree: rules that
// compare equal need equal hashes.
class RuleKey : public tk::Key {
 public:
  explicit RuleKey(Rule rule) : rule(std::move(rule)) {}
  bool equals(const tk::Key& o) const override {
    // A key of another type fails the cast and counts as different.
    auto* k = dynamic_cast<const RuleKey*>(&o);
    return k && k->rule == rule;
  }
  size_t hash() const override { return rule.hashCode(); }
  Rule rule;
};
}  // namespace

tk::KeyPtr ruleRowKey(const Rule& rule) { return std::make_shared<RuleKey>(rule); }

RuleTargetLook ruleTargetLook(const tessel::ColorScheme& scheme, const Rule& rule,
                              const std::function<std::optional<QString>(const Rule&)>& check) {
  // A missing check and a check that finds nothing both leave the message empty; the last step
  // tells them apart by looking at `check` itself.
  const std::optional<QString> message = check ? check(rule) : std::nullopt;
  // Tested first, so a custom exit is not marked invalid even when the check returned a message;
  // `RuleItem` shows the message for invalid rows only.
  if (rule.customExit) return {scheme.tertiary, false, message};
  // Built-in names count only when the check raised nothing: DIRECT with a message falls through
  // to the error colour. A SUB_RULE skips them, since its row shows `subRule` and not
  // `ruleTarget`.
  if (!message && rule.ruleAction != RuleAction::SUB_RULE) {
    // Upper-cased, so `direct` and `DIRECT` look alike; a missing target becomes empty text, which
    // matches none of the names.
    const QString t = rule.ruleTarget.value_or(QString()).toUpper();
    if (t == "DIRECT" || t == "COMPATIBLE") return {tessel::ColorSchemeExtension::success(scheme), false, message};
    if (t == "REJECT" || t == "REJECT-DROP") return {tessel::ColorSchemeExtension::warning(scheme), false, message};
    if (t == "PASS" || t == "PASS-RULE" || t == "GLOBAL") return {scheme.tertiary, false, message};
  }
  // A target such as `Proxy` is invalid with no check, invalid with a check that returns a
  // message, and tertiary with a check that returns none.
  const bool invalid = !check || message.has_value();
  return {invalid ? scheme.error : scheme.tertiary, invalid, message};
}

namespace {

tk::TextStyle mono(tk::BuildContext& ctx, tessel::AppTextStyle role) {
  return tessel::FontFamilyTextStyle::toJetBrainsMono(tessel::AppTextStyles::of(ctx, role));
}

tk::ViewPtr oneLine(const QString& text, tk::TextStyle style) {
  auto t = tk::mk<tk::Text>(text, std::move(style));
  t->maxLines = 1;
  t->softWrap = false;
  t->overflow = tk::TextOverflow::ellipsis;
  return t;
}

// The type's wire name over the payload (60 % of the first line's colour).
tk::ViewPtr ruleLabel(tk::BuildContext& ctx, const Rule& rule, const tk::TextStyle& first) {
  tk::Views lines{oneLine(enumWire(rule.ruleAction), first)};
  const QString payload = rule.payload().value_or(QString());
  // Without a payload the column holds the type alone, and the row centres it vertically.
  if (!payload.isEmpty()) {
    auto sub = tk::mk<tessel::TooltipLabel>(payload, 1);
    tk::TextStyle s = tessel::FontFamilyTextStyle::toJetBrainsMono(ctxx::listSubtitleStyle(ctx));
    s.color = first.color.value_or(ctxx::colorScheme(ctx).onSurface).withAlphaScaled(0.6);
    sub->style = s;
    lines.push_back(sub);
  }
  auto column = tk::mk<tk::Column>(lines);
  column->crossAxisAlignment = tk::CrossAxisAlignment::start;
  column->mainAxisSize = tk::MainAxisSize::min;
  return column;
}

}  // namespace

tk::ViewPtr RuleItem::build(tk::BuildContext& ctx) const {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  const auto& scheme = ctxx::colorScheme(ctx);
  const RuleTargetLook look = ruleTargetLook(scheme, rule, issueCheck);
  tk::TextStyle first = mono(ctx, tessel::AppTextStyle::body);
  first.color = scheme.onSurface;
  const Rule r = rule;
  QString message;
  // The check's own message wins. An invalid look without a message arises only when no check was
  // given; a localized text then names the sub-rule or the target.
  if (look.invalid) {
    if (look.message) message = *look.message;
    else if (r.ruleAction == RuleAction::SUB_RULE) message = l.invalidSubRule(r.subRule.value_or(QString()));
    else message = l.invalidPolicy(r.ruleTarget.value_or(QString()));
  }
  // The builder runs at layout time, after `build` has returned, so it captures copies and not
  // references to locals or to this view.
  auto content = tk::mk<tk::LayoutBuilder>([r, first, look, message](tk::BuildContext& c, const tk::BoxConstraints& box) {
    const double w = box.maxWidth;
    tk::TextPainter painter(tk::TextSpan{enumWire(r.ruleAction), first});
    // The measured width must use the same text scale as the drawn label, or the room left for the
    // target would be wrong with enlarged text.
    painter.setTextScaler(tk::MediaQuery::textScalerOf(c));
    painter.layout();
    // The target gets what the type and the 16 gap leave, held between 30 % and 50 % of the width.
    // At 300 wide, a type of 80 leaves 204 and is cut to 150, a type of 160 leaves 124, and a type
    // of 220 leaves 64 and is raised to 90.
    const double room = std::clamp(w - 16 - painter.width(), 0.3 * w, 0.5 * w);
    tk::Views target;
    if (look.invalid) {
      auto info = widgets::infoMessageButton(message, 16);
      target.push_back(info);
      target.push_back(tk::mk<tk::SizedBox>(4, -1));
    }
    const std::optional<QString> shown = r.ruleAction == RuleAction::SUB_RULE ? r.subRule : r.ruleTarget;
    if (shown && !shown->isEmpty()) {
      auto name = tk::mk<tessel::TooltipLabel>(*shown, 1);
      tk::TextStyle s = mono(c, tessel::AppTextStyle::subheadline);
      s.color = look.color;
      name->style = s;
      // Flexible, so a long name gives way within `room` while the info button keeps its size.
      target.push_back(tk::Flexible(name));
    }
    auto targetRow = tk::mk<tk::Row>(target);
    targetRow->mainAxisSize = tk::MainAxisSize::min;
    targetRow->mainAxisAlignment = tk::MainAxisAlignment::end;
    targetRow->crossAxisAlignment = tk::CrossAxisAlignment::center;
    auto row = tk::mk<tk::Row>(tk::Views{tk::Expanded(ruleLabel(c, r, first)), tk::mk<tk::SizedBox>(16, -1),
                                         tk::mk<tk::ConstrainedBox>(tk::BoxConstraints{0, room, 0, tk::kInfinity}, targetRow)});
    row->crossAxisAlignment = tk::CrossAxisAlignment::center;
    return row;
  });
  auto item = tk::mk<tessel::DecorationListItem>(content);
  auto select = onSelected;
  // The box's new value is ignored: the caller owns `selected` and passes it back on the next
  // build.
  auto box = tk::mk<tessel::Checkbox>(selected, [select](bool) {
    if (select) select();
  });
  item->trailing = box;
  item->selected = selected;
  item->separated = true;
  const bool mode = selectionMode;
  auto edit = onEdit;
  // In selection mode a tap without `onSelected` does nothing; it does not fall back to editing.
  item->onTap = [mode, select, edit, r] {
    if (mode) {
      if (select) select();
    } else if (edit) {
      edit(r);
    }
  };
  tk::SemanticsConfiguration sem;
  sem.label = r.rawValue();
  sem.isButton = true;  // a tap opens or selects the rule
  sem.isChecked = selected;
  // The message otherwise sits behind the info button, so it is also given as the semantics hint.
  if (look.invalid) sem.hint = message;
  return tk::mk<tk::Semantics>(sem, tk::mk<tk::SizedBox>(-1, ruleItemHeight(ctx), item));
}

tk::ViewPtr RuleStatusItem::build(tk::BuildContext& ctx) const {
  auto line = tk::mk<tessel::TooltipLabel>(rule.rawValue(), 2);
  line->style = mono(ctx, tessel::AppTextStyle::subheadline);
  auto changed = onChanged;
  // The value as built: a tap reports its opposite, while the switch reports its own new value.
  // Both go through `onChanged`, and the row changes only when the caller builds it with the new
  // value.
  const bool on = enabled;
  auto sw = tk::mk<tessel::Switch>(on);
  sw->onChanged = [changed](bool v) {
    if (changed) changed(v);
  };
  sw->semanticLabel = rule.rawValue();
  auto item = tk::mk<tessel::DecorationListItem>(line);
  item->trailing = sw;
  item->separated = true;
  item->onTap = [changed, on] {
    if (changed) changed(!on);
  };
  return item;
}

}  // namespace ks::features
