#pragma once
// Records and enumerations that cross the native bridge, with their wire readers and writers.
// Enumerations cross as their declaration index; records field by field in declaration order.
#include "hostlink/wire.h"
#include "platform/base/enums.h"
#include "platform/base/record.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace ks::hostlink {

// Window signals, in the library's numbering.
enum class WindowSignal {
  close, maximize, unmaximize, minimize, restore, geometryChanged, enterFullScreen, leaveFullScreen,
  shouldTerminate, activate, lifecycleHidden, lifecycleInactive, lifecycleResumed, screensUnseen, screensSeen
};
KS_ENUM(WindowSignal, KS_E(close), KS_E(maximize), KS_E(unmaximize), KS_E(minimize), KS_E(restore),
        KS_E(geometryChanged), KS_E(enterFullScreen), KS_E(leaveFullScreen), KS_E(shouldTerminate), KS_E(activate),
        KS_E(lifecycleHidden), KS_E(lifecycleInactive), KS_E(lifecycleResumed), KS_E(screensUnseen),
        KS_E(screensSeen))

enum class TraySignalKind { iconActivated, menuRequested, itemSelected };
KS_ENUM(TraySignalKind, KS_E(iconActivated), KS_E(menuRequested), KS_E(itemSelected))

// Sent only by the app; both sides share this numbering.
enum class TitleBarStyle { hidden, normal };
KS_ENUM(TitleBarStyle, KS_E(hidden), KS_E(normal))
enum class WindowEffect { none, mica, blur };
KS_ENUM(WindowEffect, KS_E(none), KS_E(mica), KS_E(blur))
enum class WindowBrightness { light, dark };
KS_ENUM(WindowBrightness, KS_E(light), KS_E(dark))
enum class TrayItemKind { separator, action, checkbox, submenu };
KS_ENUM(TrayItemKind, KS_E(separator), KS_E(action), KS_E(checkbox), KS_E(submenu))
enum class TrayIconPlacement { leading, trailing };
KS_ENUM(TrayIconPlacement, KS_E(leading), KS_E(trailing))

enum class WifiSsidPermission { granted, denied, permanentlyDenied };
KS_ENUM(WifiSsidPermission, KS_E(granted), KS_E(denied), KS_E(permanentlyDenied))

struct WindowPoint {
  double x = 0;
  double y = 0;
  KS_RECORD(WindowPoint, KS_F(x), KS_F(y))
  static WindowPoint read(Reader& r);
};

// The main window's or a display's rectangle in logical pixels.
struct WindowBounds {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  KS_RECORD(WindowBounds, KS_F(x), KS_F(y), KS_F(width), KS_F(height))
  static WindowBounds read(Reader& r);
  void write(Writer& w) const;
};

struct WindowDisplay {
  WindowBounds bounds;    // the whole display
  WindowBounds workArea;  // the display less the task bar
  double scale = 1;       // device pixel ratio
  bool isPrimary = false;
  KS_RECORD(WindowDisplay, KS_F(bounds), KS_F(workArea), KS_F(scale), KS_F(isPrimary))
  static WindowDisplay read(Reader& r);
  void write(Writer& w) const;
};

struct NetworkState {
  bool wifi = false;
  bool vpn = false;
  KS_RECORD(NetworkState, KS_F(wifi), KS_F(vpn))
  static NetworkState read(Reader& r);
};

struct TrayImage {
  QString assetPath;         // absolute path of the icon file
  QList<QByteArray> images;  // inline images; the app sends none
  bool flag = false;
  uint32_t size = 16;
  TrayIconPlacement placement = TrayIconPlacement::leading;
  bool operator==(const TrayImage&) const = default;
  size_t hashCode() const;
  static TrayImage read(Reader& r);
  void write(Writer& w) const;
};

// One tray menu item; a submenu holds its items in `children`.
struct TrayItem {
  uint32_t id = 0;
  TrayItemKind kind = TrayItemKind::action;
  QString label;
  std::optional<QString> detail;  // always absent from the app
  bool enabled = true;
  bool checked = false;
  QList<TrayItem> children;
  friend bool operator==(const TrayItem& a, const TrayItem& b);
  size_t hashCode() const;
  static TrayItem read(Reader& r);
  void write(Writer& w) const;
};

struct TrayContent {
  QString id;  // the stable identity of the tray icon
  TrayImage image;
  QString tooltip;
  QString title;  // always empty from the app
  QList<TrayItem> items;
  friend bool operator==(const TrayContent& a, const TrayContent& b);
  size_t hashCode() const;
  static TrayContent read(Reader& r);
  void write(Writer& w) const;
};

struct TraySignal {
  TraySignalKind kind = TraySignalKind::iconActivated;
  uint32_t itemId = 0;  // with itemSelected: the chosen item's id
  KS_RECORD(TraySignal, KS_F(kind), KS_F(itemId))
  static TraySignal read(Reader& r);
  void write(Writer& w) const;
};

// A foldable range of lines: its header line and the last line that folds with it.
struct NativeFoldRange {
  int32_t startLine = 0;
  int32_t endLine = 0;
  KS_RECORD(NativeFoldRange, KS_F(startLine), KS_F(endLine))
  static NativeFoldRange read(Reader& r);
};

// Lines [startLine, endLine) that share one indent guide at `leadingSpaces` columns.
struct GuideBlock {
  int32_t startLine = 0;
  int32_t endLine = 0;
  int32_t indentLevel = 0;
  int32_t leadingSpaces = 0;
  KS_RECORD(GuideBlock, KS_F(startLine), KS_F(endLine), KS_F(indentLevel), KS_F(leadingSpaces))
  static GuideBlock read(Reader& r);
};

// Reading and writing enumerations as their declaration index.
template <DescribedEnum E>
E readEnum(Reader& r) {
  return E(r.enumIndex(int32_t(enumInfo<E>().entries.size())));
}
template <DescribedEnum E>
void writeEnum(Writer& w, E v) {
  w.i32(int32_t(v));
}

template <class T>
QList<T> readList(Reader& r) {
  int32_t n = r.i32();
  if (n < 0) throw FormatError(QStringLiteral("A native list has a negative count"));
  QList<T> out;
  out.reserve(qMin<int32_t>(n, int32_t(r.remaining())));
  for (int32_t i = 0; i < n; ++i) out.append(T::read(r));
  return out;
}
QList<QString> readTextList(Reader& r);

}  // namespace ks::hostlink
