#pragma once
// The intranet IP card: the machine's local address as a large figure with a copy button (the
// address and, with LAN access on, the mixed port) and the "Allow LAN" switch.
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/surfaces/icons/glyph.h"

#include <QString>
#include <optional>

namespace ks::views {

class IntranetIpCard : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

// What the copy button copies: none without an address; the address, with ":port" when LAN
// access is on.
std::optional<QString> intranetCopyText(const std::optional<QString>& address, bool allowLan, int64_t mixedPort);

// The card's glyph: a screen with a phone before it.
const tessel::GlyphPtr& intranetIpGlyph();

}  // namespace ks::views
