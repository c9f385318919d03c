#pragma once
// The general core settings that the patch configuration can lay over every profile: the delay
// test URL, unified delay, TCP concurrent dialling, IPv6 and the low-memory geodata loader.
// Shown only embedded, as the general settings page's core section.
#include "verdane/views/config/override/override_editor.h"

namespace ks::views {

// The OverrideSpec over the whole patch configuration; its key set is `generalOverrideKeys`.
class GeneralOverrideSpec final : public OverrideSpec<GeneralOverrideKey, PatchClashConfig> {
 public:
  const OverrideTarget<GeneralOverrideKey, PatchClashConfig>& target() const override;
  QList<GeneralOverrideKey> values() const override;
  PatchClashConfig defaults() const override { return PatchClashConfig{}; }
  QString label(GeneralOverrideKey key, const AppLocalizations& l) const override;
  LabelFn description(GeneralOverrideKey key) const override;
  OverrideFieldPtr<GeneralOverrideKey, PatchClashConfig> fieldOf(GeneralOverrideKey key) const override;
};

// The key's row title ("IPv6" in every language).
QString generalOverrideLabel(GeneralOverrideKey key, const AppLocalizations& l);
// None for a web URL (http, https or ftp with a host), else "Test URL must be a URL".
std::optional<QString> validateTestUrl(const QString& text, const AppLocalizations& l);

// The general settings page's core section: the OverrideSpec embedded under `title`, after `leading`.
tk::ViewPtr generalOverrideSection(LabelFn title, tk::Views leading = {});

}  // namespace ks::views
