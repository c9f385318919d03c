#pragma once
// The UI engine behind a program's top-level window: one binding and its host window as the view
// (a child of the program's window) publishing its semantics tree to accessibility, the plug-ins
// registered by name and a next-frame callback.
// Owns the binding and the view; the program owns the parent window.
#include "platform/toolkit/host/host_window.h"
#include "platform/toolkit/widgets/binding.h"
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tk {

class EngineView {
 public:
  // The plug-ins this engine has registrars for.
  static const std::vector<std::string>& knownPlugins();

  // A view of `width` x `height` logical pixels inside `parent`.
  EngineView(QWindow* parent, int width, int height);
  ~EngineView();
  EngineView(const EngineView&) = delete;
  EngineView& operator=(const EngineView&) = delete;

  Binding& binding() { return *binding_; }
  HostWindow& view() { return *view_; }
  // Registers a known plug-in once; false for an unknown name.
  bool registerPlugin(const std::string& name);
  bool hasPlugin(const std::string& name) const;
  // Runs once, after the next rendered frame, after callbacks added before it.
  void addNextFrameCallback(std::function<void()> callback);
  // Installed or system fonts changed: lay all text out again.
  void reloadSystemFonts();
  // Attaches the application's root view and renders its first frame.
  void run(ViewPtr root);

 private:
  std::unique_ptr<Binding> binding_;
  std::unique_ptr<HostWindow> view_;
  std::vector<std::string> plugins_;
  std::vector<std::function<void()>> nextFrame_;
};

}  // namespace tk
