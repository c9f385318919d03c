#pragma once
// The app update's download as the update dialog and the dashboard show it: running with its
// byte counts, or ready with the installer's path.
#include "platform/base/record.h"
#include <QString>
#include <optional>

namespace ks::panel {

struct UpdateDownload {
  QString version;
  int64_t received = 0;
  int64_t total = 0;
  std::optional<QString> installerPath;  // set once the installer is downloaded
  KS_RECORD(UpdateDownload, KS_F(version), KS_F(received), KS_F(total), KS_F(installerPath))

  bool ready() const { return installerPath.has_value(); }
  static UpdateDownload downloading(QString version, int64_t received, int64_t total) {
    return {std::move(version), received, total, std::nullopt};
  }
  static UpdateDownload readyAt(QString version, QString installerPath) {
    return {std::move(version), 0, 0, std::move(installerPath)};
  }
};

}  // namespace ks::panel
