/*
 * Edits the five ports as texts and writes them to the configuration in one step. The state fills
 * one controller per field from the store; each change rebuilds the form, which runs the checks
 * over all five texts and marks the failing rows. Saving runs the same checks again and writes and
 * closes only if none fails. Reset bypasses the texts and writes the default ports after a
 * confirmation.
 */
#include "verdane/views/config/general/port_form.h"

#include "platform/runtime/runtime.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "verdane/common/input_limits/input_limits.h"
#include "verdane/features/form/form_page.h"
#include "verdane/features/form/form_row.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/preview_choice.h"

namespace ks::views {

using tk::mk;
using tk::ViewPtr;

namespace {

// Must list the fields in the order of the enum's values. Some code reaches a text by its position
// here and other code by the enum value, so a different order would show one port's text under
// another's label.
constexpr std::array<PortField, portFieldCount> kFields{PortField::mixed, PortField::http, PortField::socks, PortField::redir,
                                                        PortField::tproxy};

// Returns a reference so that one mapping serves both reading and writing. Note that the HTTP
// field is the member named plain port.
int64_t& portOf(PatchClashConfig& c, PortField f) {
  switch (f) {
    case PortField::mixed: return c.mixedPort;
    case PortField::http: return c.port;
    case PortField::socks: return c.socksPort;
    case PortField::redir: return c.redirPort;
    case PortField::tproxy: return c.tproxyPort;
  }
  // Reached only for a value outside the enum.
  return c.mixedPort;
}

// None for blank text, for anything that isn't a whole number and for a number too large for 64
// bits, so callers can tell "no number" from a real 0.
std::optional<int64_t> numberOf(const QString& text) {
  bool ok = false;
  const qlonglong v = text.trimmed().toLongLong(&ok);
  return ok ? std::optional<int64_t>(v) : std::nullopt;
}

}  // namespace

QString portFieldLabel(const AppLocalizations& l, PortField field) {
  switch (field) {
    case PortField::mixed: return l.mixedPort();
    case PortField::http: return l.port();
    case PortField::socks: return l.socksPort();
    case PortField::redir: return l.redirPort();
    case PortField::tproxy: return l.tproxyPort();
  }
  return {};
}

PortTexts portTextsOf(const PatchClashConfig& config) {
  // portOf needs a non-const object, so the ports are read from a copy.
  PatchClashConfig c = config;
  PortTexts out;
  for (int i = 0; i < portFieldCount; ++i) out[size_t(i)] = QString::number(portOf(c, kFields[size_t(i)]));
  return out;
}

std::optional<QString> portIssue(const AppLocalizations& l, const PortTexts& texts, PortField field) {
  const QString label = portFieldLabel(l, field);
  const QString text = texts[size_t(field)].trimmed();
  if (text.isEmpty()) return l.emptyTip(label);
  const std::optional<int64_t> value = numberOf(text);
  if (!value) return l.numberTip(label);
  // Must come before the range and conflict checks: 0 lies below 1024, and several listeners may
  // be off at once. With HTTP and SOCKS both 0, neither reports a problem. A mixed port of 0 goes
  // on and fails the range check.
  if (field != PortField::mixed && *value == 0) return std::nullopt;
  if (*value < 1024 || *value > 49151) return l.portTip(label);
  // Compares numbers, not texts, so "07892" conflicts with "7892". Both fields of such a pair
  // report the conflict, as each is checked against the other.
  for (PortField other : kFields)
    if (other != field && numberOf(texts[size_t(other)]) == value) return l.portConflictTip();
  return std::nullopt;
}

std::vector<std::pair<PortField, QString>> portIssues(const AppLocalizations& l, const PortTexts& texts) {
  std::vector<std::pair<PortField, QString>> out;
  for (PortField f : kFields)
    if (std::optional<QString> issue = portIssue(l, texts, f)) out.emplace_back(f, *issue);
  return out;
}

PatchClashConfig withPorts(PatchClashConfig config, const PortTexts& texts) {
  // A text that isn't a number would become 0 and turn its listener off without notice, which is
  // why the texts have to pass portIssues first.
  for (PortField f : kFields) portOf(config, f) = numberOf(texts[size_t(f)]).value_or(0);
  return config;
}

PatchClashConfig withDefaultPorts(PatchClashConfig config) {
  const PatchClashConfig defaults;
  // The cast only satisfies portOf's signature. The defaults object is const, so the returned
  // reference may be read but must never be written.
  for (PortField f : kFields) portOf(config, f) = portOf(const_cast<PatchClashConfig&>(defaults), f);
  return config;
}

namespace {

class PortFormState : public tk::State<PortForm> {
 public:
  void didChangeDependencies() override {
    // This hook can run more than once. Stopping once a container is known keeps a later call from
    // overwriting what the user has typed.
    if (container_) return;
    container_ = tk::ProviderScope::containerOf(context());
    if (!container_) return;
    // Read once: the form keeps what the user types even when the store changes meanwhile.
    const PortTexts texts = portTextsOf(container_->read(patchClashConfigProvider));
    for (int i = 0; i < portFieldCount; ++i) controllers_[size_t(i)].setText(texts[size_t(i)]);
  }
  void dispose() override {
    *alive_ = false;
    for (auto& c : controllers_) c.dispose();
  }

  ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
    // All rows are checked together, since changing one port can cause or clear a conflict shown
    // on another. That is also why onChanged rebuilds the whole form.
    const auto issues = portIssues(l, texts());
    tk::Views rows;
    for (int i = 0; i < portFieldCount; ++i) {
      const PortField f = kFields[size_t(i)];
      auto field = mk<features::FormRowTextField>(&controllers_[size_t(i)]);
      field->hintText = l.required();
      field->keyboardType = tk::TextInputType::number;
      field->inputFormatters = TextInputLimits::digitsOnly(5);
      field->textInputAction = f == PortField::tproxy ? tk::TextInputAction::done : tk::TextInputAction::next;
      field->autocorrect = false;
      field->enableSuggestions = false;
      field->onChanged = [this](const QString&) { setState(); };
      // Submitting from any field tries to save the whole form; while a problem remains, nothing
      // happens.
      field->onSubmitted = [this](const QString&) { handleUpdate(); };
      auto row = mk<features::FormRow>(portFieldLabel(l, f), field);
      for (const auto& [which, message] : issues)
        if (which == f) {
          row->invalid = true;
          row->invalidMessage = message;
        }
      rows.push_back(row);
    }
    auto reset = mk<features::FormRow>(l.reset());
    reset->onPressed = [this] { rt::spawn(handleReset(), QStringLiteral("reset ports")); };
    auto page = mk<features::FormPage>(l.port(), tk::Views{widgets::generateSection(rows), widgets::generateSection({reset})});
    page->onSave = [this] { handleUpdate(); };
    // The issues come in field order, so the page shows the problem of the topmost failing row.
    if (!issues.empty()) page->errorText = issues.front().second;
    return page;
  }

 private:
  PortTexts texts() const {
    PortTexts out;
    for (int i = 0; i < portFieldCount; ++i) out[size_t(i)] = controllers_[size_t(i)].text();
    return out;
  }

  void handleUpdate() {
    if (!container_) return;
    const PortTexts now = texts();
    // The save action stays connected while the form has problems, so this check is what keeps bad
    // ports out of the store.
    if (!portIssues(widgets::AppContextExtension::appLocalizations(context()), now).empty()) return;
    // Changes the configuration as it is now, not as it was when the form opened, so other
    // settings altered meanwhile are kept.
    container_->notifier(patchClashConfigProvider)->update([&](PatchClashConfig c) { return withPorts(std::move(c), now); });
    close();
  }

  QCoro::Task<void> handleReset() {
    // Local copies of the flag and the container, because the form and its members may be gone
    // once the question is answered. A confirmed reset is still written in that case.
    std::shared_ptr<bool> alive = alive_;
    sc::Container* c = container_;
    if (!c) co_return;
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(context());
    auto asking = widgets::confirmDestructive(c, l.resetTip(), l.reset());
    const bool yes = co_await std::move(asking);
    if (!yes) co_return;
    c->notifier(patchClashConfigProvider)->update([](PatchClashConfig p) { return withDefaultPorts(std::move(p)); });
    // The flag must be tested first: it is shared and outlives the form, while mounted() and
    // close() need the form itself.
    if (*alive && mounted()) close();
  }

  void close() {
    if (auto* nav = tk::Navigator::maybeOf(context())) nav->pop();
  }

  std::array<tk::TextEditingController, portFieldCount> controllers_;
  sc::Container* container_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> PortForm::createState() const { return std::make_unique<PortFormState>(); }

}  // namespace ks::views
