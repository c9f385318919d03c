/*
 * Builds the binding and its host window as a pair and wraps the window's own frame callback, so
 * queued one-shot callbacks run after the window has had its turn with the frame. Construction
 * leaves the view hidden; run attaches the root view and then starts the window. Plug-in names are
 * checked against a fixed list.
 */
#include "platform/toolkit/host/engine_view.h"
#include <algorithm>

namespace tk {

const std::vector<std::string>& EngineView::knownPlugins() {
  static const std::vector<std::string> names{"connectivity", "accent_color", "web_view", "url_opening"};
  return names;
}

EngineView::EngineView(QWindow* parent, int width, int height)
    : binding_(std::make_unique<Binding>()), view_(std::make_unique<HostWindow>(*binding_, parent)) {
  view_->setGeometry(0, 0, width, height);
  // Screen readers find the tree from the first frame on.
  view_->enableAccessibility();
  // After the view has presented the frame.
  auto present = std::move(binding_->onFrameRasterised);
  // The queue is moved out before it runs: a callback that adds another puts it in the emptied
  // queue, for a later frame.
  binding_->onFrameRasterised = [this, present](const QImage& frame, const QRegion& damage) {
    if (present) present(frame, damage);
    auto due = std::move(nextFrame_);
    nextFrame_.clear();
    for (auto& done : due) done();
  };
}

EngineView::~EngineView() {
  // The view paints from the binding: it goes first.
  view_.reset();
  binding_.reset();
}

bool EngineView::registerPlugin(const std::string& name) {
  const auto& known = knownPlugins();
  if (std::find(known.begin(), known.end(), name) == known.end()) return false;
  // A repeated name still returns true but keeps its single entry.
  if (!hasPlugin(name)) plugins_.push_back(name);
  return true;
}

bool EngineView::hasPlugin(const std::string& name) const {
  return std::find(plugins_.begin(), plugins_.end(), name) != plugins_.end();
}

void EngineView::addNextFrameCallback(std::function<void()> callback) { nextFrame_.push_back(std::move(callback)); }

void EngineView::reloadSystemFonts() { binding_->platform().notifyFontsChanged(); }

void EngineView::run(ViewPtr root) {
  binding_->attachRootView(std::move(root));
  view_->start();
}

}  // namespace tk
