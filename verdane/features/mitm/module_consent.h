#pragma once
// The consent step of rewrite modules: what the risk dialog says about one module (its scripts,
// the hosts whose certificates it stops checking, the clients it decrypts for, the network
// settings it overrides), the dialog itself, and recording the answer with the digest of what
// the dialog showed, so that a later change of those asks again.
#include "platform/state/container.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/common/modules/mitm_module.h"
#include "verdane/models/app/stored_items.h"
#include "verdane/models/config/profile_overrides.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <optional>

namespace ks {
class AppLocalizations;
}

namespace ks::features {

// The title half of one change line ("Nameserver", "Fake-IP filter", ...).
QString mitmNetworkChangeTitle(const AppLocalizations& l, const MitmNetworkChange& change);
// The value half: one line, or two for an edit that puts values first and appends others.
QStringList mitmNetworkChangeValue(const AppLocalizations& l, const MitmNetworkChange& change);

// What the dialog asks about one module, read once when it opens.
struct MitmConsentQuestion {
  MitmModule module;
  bool asks = true;               // the content asks consent; true when it could not be read
  std::optional<QString> digest;  // of the content shown; none when it could not be read
  bool needsAnswer = false;       // the module has scripts or asks; otherwise nothing is shown
  QString title;
  std::optional<QString> certificateRisk;  // the bold first paragraph
  QStringList paragraphs;                  // the others, in order
  // The whole message as the dialog shows it, paragraphs separated by a blank line.
  QString plainText() const;
};

// The question for a module and its parsed content (none: unreadable), given the app's hosts
// entries and the current profile's overrides. Pure.
MitmConsentQuestion mitmConsentQuestion(const AppLocalizations& l, const MitmModule& module,
                                        const std::optional<MitmModuleContent>& content,
                                        const OrderedMap<QString, QString>& hosts, const ProfileOverrides& overrides);

// Reads the module's content once (a failure counts as unreadable), the hosts entries and the
// current profile's overrides from the container, and builds the question.
QCoro::Task<MitmConsentQuestion> readMitmConsentQuestion(sc::Container* container, MitmModule module);

// Stores the answer (none: nothing was asked) with the digest of what was shown.
QCoro::Task<void> recordMitmConsent(sc::Container* container, MitmConsentQuestion question,
                                    std::optional<bool> agreed);

// The risk dialog of one module, for a dialog route: it reads its question when none is given,
// records the answer of either button and closes its route with true; when nothing needs asking
// it records that and closes with true at once. Dismissed, the route gives no value and nothing
// is recorded.
class MitmConsentDialog : public tk::StatefulView {
 public:
  explicit MitmConsentDialog(int64_t moduleId, std::optional<MitmConsentQuestion> question = std::nullopt)
      : moduleId(moduleId), question(std::move(question)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  int64_t moduleId;
  std::optional<MitmConsentQuestion> question;
};

// Asks about the module when it has scripts or asks consent (false: the dialog was dismissed
// without an answer); otherwise records that it may run and gives true.
QCoro::Task<bool> answerMitmModule(sc::Container* container, MitmModule module);
// Asks only when the saved module waits for consent.
QCoro::Task<void> offerMitmModule(sc::Container* container, MitmModule module);

}  // namespace ks::features
