#pragma once
// The form that asks for one remote resource (an optional name and a URL) or, in batch mode, for
// many URLs at once, one per line; opened in a form sheet by its two entry points.
#include "platform/toolkit/widgets/element.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace ks {
class AppLocalizations;
}

namespace ks::features {

// One resource the form gives back. Batch records carry only the URL; the age key is always empty here.
struct NamedUrl {
  QString ageSecretKey;
  QString label;
  QString url;
  bool operator==(const NamedUrl&) const = default;
};

// A check of one field's text: the message of its problem, or none.
using TextCheck = std::function<std::optional<QString>(const QString&)>;

// The built-in URL check: trimmed; empty gives "URL cannot be empty"; a web address (`isUrl`:
// http, https or ftp with a host) passes; anything else "URL must be a URL".
std::optional<QString> namedUrlProblem(const AppLocalizations& l, const QString& text);
// The rule-provider URL check: trimmed; empty as above; a text that is no URI, or whose scheme is
// neither http nor https, gives "Only remote providers are supported".
std::optional<QString> providerUrlProblem(const AppLocalizations& l, const QString& text);
// One value of a batch: longer than 2048 characters gives the URL's maximum-length message, else
// `urlCheck` (none: the built-in check).
std::optional<QString> batchUrlProblem(const AppLocalizations& l, const QString& value, const TextCheck& urlCheck);

enum class NamedUrlField { label, url };
struct NamedUrlIssue {
  NamedUrlField field;
  QString message;
  bool operator==(const NamedUrlIssue&) const = default;
};
// The first single-mode problem: the label check on the untrimmed name, then the URL check.
std::optional<NamedUrlIssue> namedUrlIssue(const AppLocalizations& l, const QString& name, const QString& url,
                                           const TextCheck& labelCheck, const TextCheck& urlCheck);

// The form itself; its sheet closes with a std::vector<NamedUrl> (one record in single mode, one
// per accepted URL in batch mode), or with nothing when dismissed. Immutable inputs.
class NamedUrlForm : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
  QString title;
  QString label;
  QString url;
  TextCheck labelCheck;  // none: every name passes
  TextCheck urlCheck;    // none: the built-in check
  bool allowBatch = false;
  QSet<QString> existingUrls;  // counted as skipped in batch mode
};

// Edits one name and URL; the record, or none when the sheet closes without a submit.
QCoro::Task<std::optional<NamedUrl>> showNamedUrlForm(tk::BuildContext& ctx, QString title, QString label = {},
                                                      QString url = {});
// Imports one or many remote URLs (batch mode on offer), with the rule-provider URL check and the
// caller's label check; `existing` URLs count as skipped. None when closed without a submit.
QCoro::Task<std::optional<std::vector<NamedUrl>>> showNamedUrlsForm(tk::BuildContext& ctx, QSet<QString> existing,
                                                                    TextCheck labelCheck, QString title);

}  // namespace ks::features
