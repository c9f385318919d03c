#pragma once
// The user agents page: the saved User-Agent texts and the one chosen for profile downloads and
// the core ("Default" when none). The saved list lives in the app settings, the choice in the patch
// configuration; the page writes both at once and holds nothing itself.
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/element.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace ks {
class AppLocalizations;
}

namespace ks::views {

// The rows after "Default": the saved texts without repeats (first kept), then the chosen text
// when it is not among them.
QStringList userAgentEntries(const QStringList& saved, const std::optional<QString>& chosen);
// The dialog's problem with `text`: empty after trimming, or the trimmed text of another entry
// (the edited entry's own text is free); none when accepted.
std::optional<QString> userAgentIssue(const AppLocalizations& l, const QString& text, const QStringList& entries,
                                      const std::optional<QString>& editing);

// What a change writes: the saved list and the choice.
struct UserAgentsChange {
  QStringList saved;
  std::optional<QString> chosen;
  bool operator==(const UserAgentsChange&) const = default;
};
// Every entry equal to `from` becomes `to`, in place; a chosen `from` becomes a chosen `to`.
UserAgentsChange userAgentsAfterEdit(const QStringList& entries, const std::optional<QString>& chosen, const QString& from,
                                     const QString& to);
// The first `entry` leaves the list; when it was chosen, the default is chosen.
UserAgentsChange userAgentsAfterDelete(const QStringList& entries, const std::optional<QString>& chosen, const QString& entry);

class UserAgentsView : public tk::ConsumerView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
};

}  // namespace ks::views
