#pragma once
// The ports form: the five local listener ports of the core (mixed, HTTP, SOCKS, redirect,
// transparent proxy), checked together on every change and written together when saved, with a
// reset to the defaults. Opened in a form sheet by the general settings' port row.
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/config/patch_config.h"

#include <QString>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace ks {
class AppLocalizations;
}

namespace ks::views {

// The fields in display and check order; only the mixed port may not be 0 (0 turns a listener off).
enum class PortField { mixed, http, socks, redir, tproxy };
inline constexpr int portFieldCount = 5;
using PortTexts = std::array<QString, portFieldCount>;

QString portFieldLabel(const AppLocalizations& l, PortField field);
// The five ports of a configuration as the form's texts.
PortTexts portTextsOf(const PatchClashConfig& config);
// One field's problem among all five texts: empty, not a number, outside 1024 to 49151 (an allowed
// 0 passes), or the value of another field; none when fine.
std::optional<QString> portIssue(const AppLocalizations& l, const PortTexts& texts, PortField field);
// Every field's problem, in field order.
std::vector<std::pair<PortField, QString>> portIssues(const AppLocalizations& l, const PortTexts& texts);
// The configuration with the five ports replaced (texts already checked), every other field kept.
PatchClashConfig withPorts(PatchClashConfig config, const PortTexts& texts);
// The configuration with the default ports: mixed 7892, the others off.
PatchClashConfig withDefaultPorts(PatchClashConfig config);

// The form; reads the ports once when it opens and does not follow the store afterwards. Its
// state owns the five text inputs.
class PortForm : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ks::views
