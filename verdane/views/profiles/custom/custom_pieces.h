#pragma once
// The small pieces the custom-profile pages share: the section rows of the overview with their
// count and status values, the issue button that tells its messages to screen readers, and the
// value text with a chevron of picker rows.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/surfaces/icons/glyph.h"
#include "verdane/models/config/custom_profile.h"

#include <QString>
#include <optional>

namespace ks::views {

// A row with the section's glyph and title, the value and a chevron; a tap runs `onTap`.
tk::ViewPtr sectionRow(tk::BuildContext& ctx, tessel::GlyphPtr glyph, const QString& title, tk::ViewPtr value,
                       tk::Fn<void()> onTap);
// "issues / count" in the error colour with issues, else the count in the muted colour.
tk::ViewPtr countValue(tk::BuildContext& ctx, std::optional<int64_t> count, int64_t issues);
// The text in the error colour with issues, the tertiary colour in effect, else muted.
tk::ViewPtr statusValue(tk::BuildContext& ctx, const QString& text, bool active, bool error);
// The issue button whose semantics carry the combined message.
tk::ViewPtr issueButton(tk::BuildContext& ctx, const QList<CustomIssue>& issues);
// The value text (one line, ellipsis; the error colour when invalid) and a chevron.
tk::ViewPtr valueWithChevron(tk::BuildContext& ctx, const QString& text, bool invalid = false);

}  // namespace ks::views
