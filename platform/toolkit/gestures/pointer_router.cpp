/*
 * Delivers a pointer event first to the routes of its pointer id, in the order they were added,
 * then to the global ones. Loops run over copies, because a handler may add or remove routes while
 * it runs. Scroll signals take a separate path of registering and then resolving, and the hold
 * keeps its own record of presses to drop.
 */
#include "platform/toolkit/gestures/pointer_router.h"
#include "platform/toolkit/foundation/error_reporter.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include <algorithm>
#include <functional>
#include <utility>

namespace tk {

GestureBinding& GestureBinding::instance() {
  static GestureBinding b;
  return b;
}

int PointerRouter::addRoute(int pointer, Route r) {
  // Tokens come from one counter shared with the global routes, so no two routes get the same one.
  routes_[pointer].push_back({next_, std::move(r)});
  return next_++;
}

void PointerRouter::removeRoute(int pointer, int token) {
  auto it = routes_.find(pointer);
  if (it == routes_.end()) return;
  std::erase_if(it->second, [token](auto& p) { return p.first == token; });
  if (it->second.empty()) routes_.erase(it);
}

int PointerRouter::addGlobalRoute(Route r) {
  global_.push_back({next_, std::move(r)});
  return next_++;
}

void PointerRouter::removeGlobalRoute(int token) {
  std::erase_if(global_, [token](auto& p) { return p.first == token; });
}

void PointerRouter::route(const PointerEvent& e) {
  auto it = routes_.find(e.pointer);
  if (it != routes_.end()) {
    auto copy = it->second;
    for (auto& [token, r] : copy) {
      // A route removed by an earlier one in this dispatch is skipped.
      auto cur = routes_.find(e.pointer);
      if (cur == routes_.end()) break;
      if (std::none_of(cur->second.begin(), cur->second.end(), [t = token](auto& p) { return p.first == t; })) continue;
      guarded("gestures", "while routing a pointer event", [&] { r(e); });
    }
  }
  auto g = global_;
  for (auto& [t, r] : g) guarded("gestures", "while routing a pointer event", [&] { r(e); });
}

void PointerSignalResolver::registerHandler(const PointerEvent& e, std::function<void(const PointerEvent&)> fn) {
  if (fn_) return;
  fn_ = std::move(fn);
  event_ = e;
}

void PointerSignalResolver::resolve(const PointerEvent& e) {
  if (!fn_) return;
  // Handler and event are taken out before the call, so the handler can register again; it
  // receives the event it registered with, not `e`.
  auto fn = std::move(fn_);
  auto ev = *event_;
  fn_ = nullptr;
  event_.reset();
  guarded("gestures", "while resolving a pointer signal", [&] { fn(ev); });
}

void GestureHold::holdCurrent() {
  if (dispatching) last_ = *dispatching;
}

bool GestureHold::takes(const PointerEvent& e) {
  const auto held = std::find(held_.begin(), held_.end(), e.pointer);
  if (e.type == PointerEventType::down) {
    if (!last_ || e.kind != last_->kind) return false;
    const bool inTime = e.timeStamp >= last_->timeStamp && e.timeStamp - last_->timeStamp <= interval;
    // Too late or too far ends the chain: without `last_`, presses pass until holdCurrent sets it
    // again.
    if (!inTime || (e.position - last_->position).distance() > slop) {
      last_.reset();
      return false;
    }
    if (held == held_.end()) held_.push_back(e.pointer);
    last_ = e;
    return true;
  }
  if (held == held_.end()) return false;
  if (e.type == PointerEventType::up || e.type == PointerEventType::cancel) {
    held_.erase(held);
    // The release becomes the new reference: a press held at 1300 ms and released at 1350 also
    // holds a press at 1740, which is 390 ms after the release.
    if (e.type == PointerEventType::up) last_ = e;
  }
  return e.type == PointerEventType::move || e.type == PointerEventType::up || e.type == PointerEventType::cancel;
}

void GestureHold::clear() {
  last_.reset();
  held_.clear();
}

}  // namespace tk
