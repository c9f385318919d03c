#pragma once
// The "External resources" section: the proxy and rule providers the running core reports, an
// update-all action, and per provider its count or traffic, expiry, last update and a menu to
// edit, preview, upload a local file into it, sync it, or see its subscription details.
// Provider files are read and written only inside the app's data directory.
#include "platform/state/container.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/core/models/core_state_records.h"

#include <QByteArray>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

namespace ks::views {

// The kind of a provider's local file.
enum class ProviderFile { binary, text, ruleSet };

// The folder provider files must live in (the data directory); tests override it.
QString providerFilesRoot(sc::Ref);
inline constexpr sc::Provider<QString> providerFilesRootProvider{"providerFilesRootProvider", sc::keepAlive,
                                                                 &providerFilesRoot};
// Asks the user for a file to upload; none when cancelled. The default opens the system dialog
// in the download folder.
using ProviderFilePicker = std::function<QCoro::Task<std::optional<QString>>()>;
ProviderFilePicker systemProviderFilePicker(sc::Ref);
inline constexpr sc::Provider<ProviderFilePicker> providerFilePickerProvider{"providerFilePickerProvider", sc::keepAlive,
                                                                             &systemProviderFilePicker};

// `path` (relative ones under `root`) with every link followed, when it stays inside `root`; a
// file not written yet is placed by its nearest existing folder. None elsewhere or for a dangling
// link.
std::optional<QString> providerPathInside(const QString& path, const QString& root);
// No path: binary; outside `root`: binary; missing: text (it can be written); a Zstandard frame:
// a compiled rule set; a zero byte among the first 512: binary; else text. Errors give binary.
ProviderFile probeProviderFile(const std::optional<QString>& path, const QString& root);
// Strict UTF-8; anything else fails with "This external resource is not a text file".
QString decodeProviderFile(const QByteArray& bytes);
// Checks the path and the text, has the core load it, then writes the bytes unchanged to the
// provider's file. Refused before anything changes when the file is outside the data directory
// or the bytes are not text; the file stays as it was when the core refuses.
QCoro::Task<void> sideLoadProvider(sc::Container* container, core::ExternalProvider provider, QByteArray bytes);

// The section as a piece of a scroll view: its header, then one lazily built row per provider;
// nothing without providers.
class ExternalProvidersSection : public tk::ConsumerView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
};

// One provider's row with its context menu; probes its file when the path or update time changes.
class ProviderItem : public tk::StatefulView {
 public:
  explicit ProviderItem(core::ExternalProvider provider) : provider(std::move(provider)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  core::ExternalProvider provider;
};

}  // namespace ks::views
