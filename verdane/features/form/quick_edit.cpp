/*
 * Turns a list or a map into plain text, opens it in the editor page, and on leaving parses the
 * text and hands the result to the caller's callback. The list and map forms wrap their parser in
 * a save callback, then go through showQuickEdit, which hangs quickEditLeave on the page's
 * onLeave. Parsers report bad input by throwing, and quickEditLeave turns the way the save ended
 * into the answer whether the page may close. The initial text is both what the editor starts with
 * and what the final text is compared with, so an untouched edit saves nothing.
 */
#include "verdane/features/form/quick_edit.h"

#include "platform/base/errors.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/navigator.h"
#include "tessel_ui/shell/card_route.h"
#include "tessel_ui/shell/fade_page_route.h"
#include "tessel_ui/shell/sheet_navigator.h"
#include "tessel_ui/theme/context.h"
#include "verdane/common/input_entries/input_entries.h"
#include "verdane/core/desktop/launchers.h"
#include "verdane/features/form/form_glyphs.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/files/profile_files.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/batch_input.h"
#include "verdane/widgets/dialogs.h"

#include <QStringList>
#include <climits>

namespace ks::features {

QCoro::Task<bool> quickEditLeave(QString text, QString initial, QuickEditSave save, std::optional<QString> invalidMessage,
                                 DiscardQuestion discard) {
  if (text == initial) co_return true;
  // co_await is not allowed inside a catch handler, so the handlers only record the failure and
  // the question is asked after them. QuickEditCancelled and FormatError must stay ahead of the
  // catch-all, or a silent refusal would bring up the question.
  std::exception_ptr failure;
  bool formatError = false;
  try {
    // `save` is a by-value parameter, so the callable and its captures live in this coroutine's
    // frame until the task has finished. A throw at the call or during the await reaches the same
    // handlers.
    auto saving = save(std::move(text));
    co_await std::move(saving);
    co_return true;
  } catch (const QuickEditCancelled&) {
    co_return false;
  } catch (const FormatError&) {
    formatError = true;
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  // Only a FormatError takes the caller's wording: with invalidMessage "Bad text" a format error
  // asks with "Bad text", while any other failure shows its own short text.
  const QString message = formatError && invalidMessage ? *invalidMessage : core::compactError(failure);
  // With no way to ask, staying keeps the typed text.
  if (!discard) co_return false;
  auto asked = discard(message + QStringLiteral("\n\n") + currentAppLocalizations().discardChanges());
  co_return co_await std::move(asked);
}

QString listQuickEditText(const std::vector<QString>& values) {
  return QStringList(values.begin(), values.end()).join(u'\n');
}

namespace {

// The line of one entry as the parser reads it back: "key: value", with a side in quotes only
// where the parser would change it otherwise (a text in quotes of its own, a value that starts
// with "=" or ": "); the parser takes one pair of quotes off again.
QString mapLineOf(const QString& key, const QString& value) {
  // A text that holds a single quote gets double quotes: it's becomes "it's", while =x becomes
  // '=x'.
  auto quoted = [](const QString& text) {
    return text.contains(u'\'') ? u'"' + text + u'"' : u'\'' + text + u'\'';
  };
  // Asks the parser itself instead of repeating its rules here, so the quoting follows the parser
  // when that changes. The INT_MAX limits keep a long key or value from failing the test, since
  // quotes would not help there.
  auto readsBack = [&](const QString& line) {
    const ParsedInput<std::pair<QString, QString>> parsed = parseMapInput(line, false, INT_MAX, INT_MAX);
    return parsed.issues.empty() && parsed.values.size() == 1 && parsed.values.front() == std::pair{key, value};
  };
  const QString plain = key + QStringLiteral(": ") + value;
  if (readsBack(plain)) return plain;
  // The least quoting that reads back wins: the value alone, the key alone, then both. For key a
  // and value =b the parser changes a: =b, so a: '=b' is tried next. If no form reads back, the
  // plain line is used.
  for (const QString& line : {key + QStringLiteral(": ") + quoted(value), quoted(key) + QStringLiteral(": ") + value,
                              quoted(key) + QStringLiteral(": ") + quoted(value)})
    if (readsBack(line)) return line;
  return plain;
}

}  // namespace

QString mapQuickEditText(const std::vector<std::pair<QString, QString>>& entries) {
  QStringList lines;
  for (const auto& [key, value] : entries) lines << mapLineOf(key, value);
  return lines.join(u'\n');
}

namespace {

[[noreturn]] void throwIssues(const AppLocalizations& l, const std::vector<InputIssue>& issues,
                              const std::function<QString(const InputIssue&)>& text) {
  throw files::MessageException(widgets::issueLines(l, issues, text).value_or(QString()));
}

}  // namespace

std::vector<QString> parseListQuickEdit(const AppLocalizations& l, const QString& text, int maxLength,
                                        const std::function<std::optional<QString>(const QString&)>& itemValidator) {
  std::function<bool(const QString&)> valid;
  // The validator returns a message for a bad value and nothing for a good one, while the parser
  // wants true for good, hence the negation. Without a validator `valid` stays an empty function.
  if (itemValidator) valid = [itemValidator](const QString& v) { return !itemValidator(v); };
  ParsedInput<QString> parsed = parseListInput(text, maxLength, valid);
  if (!parsed.issues.empty())
    throwIssues(l, parsed.issues, [&](const InputIssue& issue) {
      // The parser saw only true or false from the check, so the validator runs again on the raw
      // value to get its message. It should therefore give the same answer for the same text.
      if (issue.kind == InputIssueKind::invalidValue && itemValidator) return itemValidator(issue.raw).value_or(QString());
      return l.maxLengthTip(l.value(), maxLength);
    });
  return std::move(parsed.values);
}

std::vector<std::pair<QString, QString>> parseMapQuickEdit(const AppLocalizations& l, const QString& text, bool ignoreKeyCase,
                                                           int maxKeyLength, int maxValueLength, const QSet<QString>& reservedKeys) {
  ParsedInput<std::pair<QString, QString>> parsed = parseMapInput(text, ignoreKeyCase, maxKeyLength, maxValueLength);
  if (!parsed.issues.empty())
    throwIssues(l, parsed.issues, [&](const InputIssue& issue) {
      switch (issue.kind) {
        case InputIssueKind::keyTooLong: return l.maxLengthTip(l.key(), maxKeyLength);
        case InputIssueKind::valueTooLong: return l.maxLengthTip(l.value(), maxValueLength);
        default: return l.emptyTip(l.value());
      }
    });
  // Both the reserved keys and the parsed ones go through this before they are compared. With
  // ignoreKeyCase a reserved "Host" refuses "host"; without it the two are different keys.
  auto compared = [ignoreKeyCase](const QString& k) { return ignoreKeyCase ? k.toLower() : k; };
  QSet<QString> reserved;
  for (const QString& k : reservedKeys) reserved.insert(compared(k));
  // Runs only on text that parsed without issues, and stops at the first collision in the order of
  // the parsed entries. The message names the key as parsed, not its lower-case form.
  for (const auto& [key, value] : parsed.values)
    if (reserved.contains(compared(key))) throw files::MessageException(l.existsTip(key));
  return std::move(parsed.values);
}

QCoro::Task<void> showQuickEdit(tk::BuildContext& ctx, QuickEditSave save, QString initialText, QString title,
                                std::optional<QString> invalidMessage, pages::Language language, EditorSchema schema) {
  auto page = tk::mk<pages::EditorPage>(std::move(title), language, schema);
  page->text = initialText;
  page->readOnly = false;  // editable, with no save button: leaving applies
  sc::Container* container = tk::ProviderScope::containerOf(ctx);
  // The captures are read after the first co_await and live in this closure, not in the
  // coroutine's frame, so onLeave must not be replaced or destroyed while a leave is running. The
  // text comes from readText, not from the string argument.
  page->onLeave = [save, initialText, invalidMessage, container](tk::BuildContext&, const QString&,
                                                                 pages::EditorContent content) -> QCoro::Task<bool> {
    auto reading = content.readText();
    QString text = co_await std::move(reading);
    DiscardQuestion discard = [container](QString message) -> QCoro::Task<bool> {
      auto asked = widgets::confirmDestructive(container, std::move(message));
      co_return co_await std::move(asked);
    };
    auto leaving = quickEditLeave(std::move(text), initialText, save, invalidMessage, discard);
    co_return co_await std::move(leaving);
  };
  tk::NavigatorState* nav = tessel::sheetNavigatorOf(ctx);
  // Without a navigator nothing opens, and the task completes without ever calling `save`.
  if (!nav) co_return;
  const bool mobile = tessel::BuildContextExtension::isMobileView(ctx);
  auto builder = [page](tk::BuildContext&) -> tk::ViewPtr { return page; };
  std::shared_ptr<tk::Route> route;
  if (mobile) route = std::make_shared<tessel::CardPageRoute>(builder);
  else route = std::make_shared<tessel::FadePageRoute>(builder);
  // `ctx` is not used from here on; the page may stay open long after the caller's view has been
  // rebuilt.
  auto closed = nav->push(route);
  co_await std::move(closed);
}

QCoro::Task<void> showListQuickEdit(tk::BuildContext& ctx, int maxLength, std::vector<QString> values,
                                    std::function<void(std::vector<QString>)> onSave, QString title,
                                    std::function<std::optional<QString>(const QString&)> itemValidator) {
  const AppLocalizations* l = &widgets::AppContextExtension::appLocalizations(ctx);
  QuickEditSave save = [l, maxLength, onSave, itemValidator](QString text) -> QCoro::Task<void> {
    // Parsing comes first and throws on any issue, so onSave never receives part of a list. The
    // exception reaches quickEditLeave through the task, and the text stays open for correction
    // unless the user discards it.
    std::vector<QString> parsed = parseListQuickEdit(*l, text, maxLength, itemValidator);
    if (onSave) onSave(std::move(parsed));
    co_return;
  };
  // No invalidMessage is passed: the parser's exception already carries the numbered problem
  // lines.
  auto shown = showQuickEdit(ctx, save, listQuickEditText(values), std::move(title), std::nullopt, pages::Language::text);
  co_await std::move(shown);
}

QCoro::Task<void> showMapQuickEdit(tk::BuildContext& ctx, std::vector<std::pair<QString, QString>> entries, int maxKeyLength,
                                   std::function<void(std::vector<std::pair<QString, QString>>)> onSave, QString title,
                                   int maxValueLength, bool ignoreKeyCase, QSet<QString> reservedKeys) {
  const AppLocalizations* l = &widgets::AppContextExtension::appLocalizations(ctx);
  // Copies the limits, the reserved keys and onSave, because the callback runs when the user
  // leaves. `l` is copied as a pointer, so the localizations object has to outlive the page.
  QuickEditSave save = [=](QString text) -> QCoro::Task<void> {
    auto parsed = parseMapQuickEdit(*l, text, ignoreKeyCase, maxKeyLength, maxValueLength, reservedKeys);
    if (onSave) onSave(std::move(parsed));
    co_return;
  };
  auto shown = showQuickEdit(ctx, save, mapQuickEditText(entries), std::move(title), std::nullopt, pages::Language::text);
  co_await std::move(shown);
}

tessel::IconButtonData customSaveAction(tk::BuildContext& ctx, tk::Fn<void()> onPressed) {
  tessel::IconButtonData d;
  d.glyph = FormGlyphs::check();
  d.tooltip = widgets::AppContextExtension::appLocalizations(ctx).save();
  d.onPressed = std::move(onPressed);
  return d;
}

tessel::IconButtonData customQuickEditAction(tk::BuildContext& ctx, tk::Fn<void()> onPressed) {
  tessel::IconButtonData d;
  d.glyph = FormGlyphs::quickEdit();
  d.tooltip = widgets::AppContextExtension::appLocalizations(ctx).quickEdit();
  d.onPressed = std::move(onPressed);
  return d;
}

}  // namespace ks::features
