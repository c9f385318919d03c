#pragma once
// Update information and the installer: the normalised update document, the release record,
// installer links and names, and the silent command line.
#include "platform/base/json.h"
#include <QString>
#include <optional>

namespace ks::panel {

// {"version", "forceUpdate" (1/0), "body", "download_url"} of a document; the "windows" entry
// of "platforms" overrides version, body and link; other platforms only: no version.
Json extractPlatformSpecificUpdateInfo(const Json& document);
// The information when its "version" is a non-empty text.
std::optional<Json> updateInfoOrNull(const Json& info);
// The release record when the information is newer than localVersion; none otherwise.
std::optional<Json> releaseForUpdate(const Json& info, const QString& localVersion);
// Compares version texts ("v" dropped, up to three numbers, then "+build"); none when either
// does not parse.
std::optional<int> compareVersions(const QString& a, const QString& b);
bool parseForceUpdateFlag(const Json& value);

// The installer's file name from the query ("filename", "file", "name", "download") or path.
QString installerFileNameFromUrl(const QString& url, const QString& fallback);
// An http(s) link whose path or file-name query ends in ".exe" or ".msi" (any case).
bool isDirectInstallerUrl(const QString& url);
// "/SILENT /SUPPRESSMSGBOXES /NORESTART /SP- /updatefrom=<pid>".
QString windowsUpdateArguments(qint64 processId);
// "unins000.exe" beside the executable: an installed build.
bool isInstalledWindowsBuild(const QString& executableDir);

}  // namespace ks::panel
