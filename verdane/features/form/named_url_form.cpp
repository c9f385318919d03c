/*
 * Collects and checks named URLs in a sheet with a single and a batch mode. Both entry points fill
 * a NamedUrlForm and pass it to openForm, which shows it and unwraps the popped vector. The state
 * keeps the texts of both modes: single mode runs namedUrlIssue over its two fields, while batch
 * mode parses one text into a preview, judging its values with batchUrlProblem. A submit pops at
 * least one record; when there is nothing to accept, it sets submitted_ and the sheet stays open.
 */
#include "verdane/features/form/named_url_form.h"

#include "platform/base/text_utils.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/overlays/sheet.h"
#include "verdane/common/input_entries/input_entries.h"
#include "verdane/common/input_limits/input_limits.h"
#include "verdane/features/form/form_glyphs.h"
#include "verdane/features/form/form_page.h"
#include "verdane/features/form/form_row.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/preview_choice.h"

#include <QUrl>

namespace ks::features {

namespace {
constexpr int kMaxUrlLength = 2048;
constexpr int kMaxNameLength = 64;

// Folding the case lets "HTTPS" count as remote. A relative text such as "rules/list" has an empty
// scheme, which matches neither name.
bool isRemoteScheme(const QString& scheme) {
  const QString s = scheme.toLower();
  return s == QLatin1String("http") || s == QLatin1String("https");
}
}  // namespace

std::optional<QString> namedUrlProblem(const AppLocalizations& l, const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return l.emptyTip(l.url());
  if (isUrl(t)) return std::nullopt;
  return l.urlTip(l.url());
}

std::optional<QString> providerUrlProblem(const AppLocalizations& l, const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return l.emptyTip(l.url());
  // Strict mode rejects malformed text, such as a bare space in the path, which QUrl's default
  // tolerant mode would repair by encoding it.
  const QUrl uri(t, QUrl::StrictMode);
  // Being a valid URI is not enough: an ftp address parses, but its scheme is refused here,
  // although namedUrlProblem accepts it.
  if (!uri.isValid() || !isRemoteScheme(uri.scheme())) return l.providerUrlTip();
  return std::nullopt;
}

std::optional<QString> batchUrlProblem(const AppLocalizations& l, const QString& value, const TextCheck& urlCheck) {
  // The length is that of the value as passed, before a check trims it: 2048 characters go on to
  // the check, 2049 are refused even if the last is a space. In single mode the field's input
  // formatter applies the same limit.
  if (value.size() > kMaxUrlLength) return l.maxLengthTip(l.url(), kMaxUrlLength);
  return urlCheck ? urlCheck(value) : namedUrlProblem(l, value);
}

std::optional<NamedUrlIssue> namedUrlIssue(const AppLocalizations& l, const QString& name, const QString& url,
                                           const TextCheck& labelCheck, const TextCheck& urlCheck) {
  // A label problem returns at once, so a bad URL is reported only after the name passes.
  if (labelCheck)
    if (auto m = labelCheck(name)) return NamedUrlIssue{NamedUrlField::label, *m};
  // A supplied check replaces the built-in one and is not added to it, so it has to handle empty
  // text itself.
  if (auto m = urlCheck ? urlCheck(url) : namedUrlProblem(l, url)) return NamedUrlIssue{NamedUrlField::url, *m};
  return std::nullopt;
}

namespace {

class NamedUrlFormState : public tk::State<NamedUrlForm> {
 public:
  void initState() override {
    name_.setText(view().label);
    url_.setText(view().url);
  }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
    tk::BuildContext* c = &ctx;
    auto page = tk::mk<FormPage>(batch_ ? l.batchImport() : view().title, batch_ ? batchBody(l) : singleBody(l, c));
    page->saveTooltip = l.submit();
    page->onSave = [this, c] { handleSubmit(*c); };
    if (view().allowBatch) {
      tessel::IconButtonData toggle;
      toggle.glyph = batch_ ? FormGlyphs::singleImport() : FormGlyphs::batchImport();
      toggle.tooltip = batch_ ? l.singleImport() : l.batchImport();
      toggle.onPressed = [this, c] { toggleBatch(*c); };
      page->actions.push_back(toggle);
    }
    // In batch mode the BatchInput words the error from the preview and the submitted flag. Single
    // mode shows nothing before a refused submit, then follows the current texts.
    if (batch_) page->errorText = batchInput(l).errorOf(l, preview_, submitted_);
    else if (submitted_)
      if (auto issue = currentIssue(l)) page->errorText = issue->message;
    return page;
  }

 private:
  // Parsing and explaining both go through batchUrlProblem with the same check, so the values
  // refused and the reasons shown cannot drift apart. The lambdas copy the check and the existing
  // URLs, which frees them from the view object.
  widgets::BatchInput<QString> batchInput(const AppLocalizations& l) const {
    widgets::BatchInput<QString> in;
    in.label = l.url();
    in.hint = l.batchUrlInputTip();
    const TextCheck urlCheck = view().urlCheck;
    const QSet<QString> existing = view().existingUrls;
    const AppLocalizations* texts = &l;
    in.parse = [texts, urlCheck, existing](const QString& text) {
      // The parser takes a yes or no, so a value is accepted exactly when it has no problem
      // message.
      return parseUrlInput(text, existing, [texts, urlCheck](const QString& v) { return !batchUrlProblem(*texts, v, urlCheck); });
    };
    in.issueText = [texts, urlCheck](const InputIssue& issue) { return batchUrlProblem(*texts, issue.raw, urlCheck).value_or(QString()); };
    return in;
  }

  tk::Views batchBody(const AppLocalizations& l) {
    const widgets::BatchInput<QString> input = batchInput(l);
    // handleSubmit reads only the stored preview and not the text, so each reported change of the
    // text must be parsed into preview_ here. The inner lambda captures by reference, which relies
    // on setState running it before it returns.
    auto section = tk::mk<BatchSection<QString>>(input, &batchText_, preview_, [this, input](const QString& text) {
      setState([&] { preview_ = input.parse(text); });
    });
    return {section};
  }

  tk::Views singleBody(const AppLocalizations& l, tk::BuildContext* c) {
    const std::optional<NamedUrlIssue> shown = submitted_ ? currentIssue(l) : std::nullopt;
    auto revalidate = [this](const QString&) {
      if (submitted_) setState();
    };
    auto name = tk::mk<FormRowTextField>(&name_);
    name->hintText = l.optional();
    name->textInputAction = tk::TextInputAction::next;
    name->inputFormatters = TextInputLimits::limit(kMaxNameLength);
    name->onChanged = revalidate;
    name->onSubmitted = [this](const QString&) { urlFocus_.requestFocus(); };

    auto url = tk::mk<FormRowTextField>(&url_);
    url->focusNode = &urlFocus_;
    url->hintText = l.required();
    url->keyboardType = tk::TextInputType::url;
    url->textInputAction = tk::TextInputAction::done;
    url->inputFormatters = TextInputLimits::limit(kMaxUrlLength);
    // Focus starts on the URL although the name comes first, since the URL is the required field.
    url->autofocus = true;
    url->autocorrect = false;
    url->enableSuggestions = true;
    url->onChanged = revalidate;
    url->onSubmitted = [this, c](const QString&) { handleSubmit(*c); };

    return {widgets::generateSection({row(l.name(), name, shown, NamedUrlField::label), row(l.url(), url, shown, NamedUrlField::url)})};
  }

  static tk::ViewPtr row(const QString& title, tk::ViewPtr field, const std::optional<NamedUrlIssue>& issue, NamedUrlField f) {
    auto r = tk::mk<FormRow>(title, std::move(field));
    r->invalid = issue && issue->field == f;
    if (r->invalid) r->invalidMessage = issue->message;
    return r;
  }

  std::optional<NamedUrlIssue> currentIssue(const AppLocalizations& l) const {
    return namedUrlIssue(l, name_.text(), url_.text(), view().labelCheck, view().urlCheck);
  }

  void toggleBatch(tk::BuildContext& ctx) {
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
    setState([&] {
      batch_ = !batch_;
      submitted_ = false;
      if (!batch_) return;
      // Only an empty batch text is filled from the single URL, so lines typed earlier survive a
      // visit to single mode. Switching back copies nothing into the URL field.
      if (batchText_.text().isEmpty()) batchText_.setText(url_.text().trimmed());
      // A text set just above may have no preview yet, and handleSubmit refuses an absent one, so
      // the text is parsed as part of the switch.
      preview_ = batchInput(l).parse(batchText_.text());
    });
  }

  void handleSubmit(tk::BuildContext& ctx) {
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
    // Both modes signal refusal by leaving this vector empty: batch mode without a valid preview
    // that holds values, single mode with a current issue. A popped vector therefore has at least
    // one record.
    std::vector<NamedUrl> result;
    if (batch_) {
      if (preview_ && preview_->isValid() && !preview_->values.empty())
        for (const QString& u : preview_->values) result.push_back({QString(), QString(), u});
    } else if (!currentIssue(l)) {
      // The label check saw the name untrimmed, but the record stores it trimmed.
      result.push_back({ageKey_.trimmed(), name_.text().trimmed(), url_.text().trimmed()});
    }
    if (result.empty()) {
      setState([this] { submitted_ = true; });
      return;
    }
    if (auto* nav = tk::Navigator::maybeOf(ctx)) nav->pop(std::any(std::move(result)));
  }

  tk::TextEditingController name_, url_, batchText_;
  QString ageKey_;  // no row of this form edits it
  tk::FocusNode urlFocus_;
  bool batch_ = false;
  bool submitted_ = false;  // from the first refused submit until a mode switch
  std::optional<widgets::ParsedInput<QString>> preview_;
};

// Opens `form` in a form sheet; what it closed with, or none.
QCoro::Task<std::optional<std::vector<NamedUrl>>> openForm(tk::BuildContext& ctx, std::shared_ptr<NamedUrlForm> form) {
  // The builder shares ownership of the form, so the same view stays alive and can be returned
  // again while the sheet is up.
  auto closed = tessel::showFormSheet([form](tk::BuildContext&) -> tk::ViewPtr { return form; }, ctx);
  const std::any result = co_await std::move(closed);
  // The cast must name exactly the type handleSubmit pops; an empty result from a dismissed sheet
  // gives null and so nullopt.
  if (const auto* records = std::any_cast<std::vector<NamedUrl>>(&result)) co_return *records;
  co_return std::nullopt;
}

}  // namespace

std::unique_ptr<tk::StateBase> NamedUrlForm::createState() const { return std::make_unique<NamedUrlFormState>(); }

// allowBatch stays false and no checks are set, so the form runs in single mode with the built-in
// URL check, and the first record is the only one.
QCoro::Task<std::optional<NamedUrl>> showNamedUrlForm(tk::BuildContext& ctx, QString title, QString label, QString url) {
  auto form = std::make_shared<NamedUrlForm>();
  form->title = std::move(title);
  form->label = std::move(label);
  form->url = std::move(url);
  auto opened = openForm(ctx, form);
  const std::optional<std::vector<NamedUrl>> records = co_await std::move(opened);
  if (!records || records->empty()) co_return std::nullopt;
  co_return records->front();
}

QCoro::Task<std::optional<std::vector<NamedUrl>>> showNamedUrlsForm(tk::BuildContext& ctx, QSet<QString> existing,
                                                                    TextCheck labelCheck, QString title) {
  auto form = std::make_shared<NamedUrlForm>();
  form->title = std::move(title);
  form->labelCheck = std::move(labelCheck);
  const AppLocalizations* l = &widgets::AppContextExtension::appLocalizations(ctx);
  // This check covers both modes: namedUrlIssue uses it for the single field and batchUrlProblem
  // for each batch value.
  form->urlCheck = [l](const QString& text) { return providerUrlProblem(*l, text); };
  form->allowBatch = true;
  form->existingUrls = std::move(existing);
  auto opened = openForm(ctx, form);
  co_return co_await std::move(opened);
}

}  // namespace ks::features
