#pragma once
// A code field in its two-axis viewport under a focus node, over a controller holding a text,
// with the native rope library loaded.
#include "hostlink/bridge.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/two_axis_scrollable.h"
#include "scrivane/code_area/code_field.h"
#include "scrivane/controller/controller.h"
#include "tests/verdane/core/test_support.h"
#include <QStringList>
#include <memory>

namespace scrivane::test {

// Loads the native library once per process (the rope lives there).
inline void loadNativeLibrary() {
  static bool loaded = [] {
    tk::test::ensureApplication();  // a GUI application: the tester needs one, not kstest::app()
    if (!ks::hostlink::HostLink::instance().isInitialized())
      kstest::syncWait(ks::hostlink::HostLink::instance().init(QStringLiteral(KS_HOSTLINK_PATH)));
    return true;
  }();
  (void)loaded;
}

// `n` lines "line 0" .. "line n-1".
inline QString numberedLines(int n) {
  QStringList lines;
  for (int i = 0; i < n; ++i) lines << QStringLiteral("line %1").arg(i);
  return lines.join(u'\n');
}

inline EditorThemePtr lightTheme() {
  tk::TextStyle root;
  root.color = tk::Color::fromARGB32(0xFF383A42);
  root.backgroundColor = tk::Color::fromARGB32(0xFFFAFAFA);
  return std::make_shared<EditorTheme>(EditorTheme{{QStringLiteral("root"), root}});
}

inline EditorThemePtr darkTheme() {
  tk::TextStyle root;
  root.color = tk::Color::fromARGB32(0xFFABB2BF);
  root.backgroundColor = tk::Color::fromARGB32(0xFF282C34);
  return std::make_shared<EditorTheme>(EditorTheme{{QStringLiteral("root"), root}});
}

// Everything the view would own, and a builder of the field over it.
struct FieldHarness {
  // The library loads on the real event loop, before the tester installs its virtual one.
  explicit FieldHarness(tk::Size size = {400, 300}) : tester((loadNativeLibrary(), size)) {
    controller = std::make_unique<ScrivaneController>();
  }
  ~FieldHarness() {
    tester.pumpView(tk::mk<tk::SizedBox>(0, 0));
    controller->dispose();
  }

  void setText(const QString& text) {
    controller->replaceRange(0, controller->length(), text);
    controller->setSelection(tk::TextSelection::collapsed(0));
  }

  CodeFieldConfig config() {
    CodeFieldConfig c;
    c.controller = controller.get();
    c.editorTheme = theme;
    c.innerPadding = padding;
    c.verticalController = &vertical;
    c.horizontalController = &horizontal;
    c.focusNode = &focus;
    c.lineWrap = lineWrap;
    c.readOnly = readOnly;
    c.caretBlink = &blink;
    c.textStyle = textStyle;
    c.caretRect = &caretRect;
    c.selectionActive = &selectionActive;
    return c;
  }

  tk::ViewPtr view() {
    CodeFieldConfig c = config();
    bool wrap = lineWrap;
    auto scroll = tk::mk<tk::TwoAxisScrollable>([c, wrap](tk::BuildContext&, tk::ScrollPosition* v, tk::ScrollPosition* h) {
      return tk::mk<CodeViewport>(v, h, wrap, tk::mk<CodeField>(c));
    });
    scroll->verticalController = &vertical;
    scroll->horizontalController = &horizontal;
    return tk::mk<tk::Focus>(scroll, &focus);
  }

  void pump() {
    tester.pumpView(view());
    tester.pump();
  }

  CodeFieldRenderer& field() {
    return *dynamic_cast<CodeFieldRenderer*>(tester.renderBox(tk::test::byType<CodeField>()));
  }

  tk::test::Tester tester;
  std::unique_ptr<ScrivaneController> controller;
  EditorThemePtr theme = lightTheme();
  tk::EdgeInsets padding;
  tk::TextStyle textStyle;
  bool lineWrap = false;
  bool readOnly = false;
  tk::ScrollController vertical, horizontal;
  tk::FocusNode focus;
  tk::AlwaysStoppedAnimation blink{1.0};
  tk::ValueNotifier<std::optional<tk::Rect>> caretRect{std::nullopt};
  tk::ValueNotifier<bool> selectionActive{false};
};

}  // namespace scrivane::test
