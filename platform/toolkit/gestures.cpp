/*
 * Delivers pointer events to gesture recognisers and settles, per pointer, which recogniser wins.
 * A recogniser that accepts a press adds a route to the router and joins the pointer's arena, both
 * held by the shared GestureBinding. Routed events then lead it to claim or give up the pointer,
 * and the arena answers through acceptGesture or rejectGesture, often from inside the recogniser's
 * own resolve call. State is therefore cleared or copied before such calls. An arena has to be
 * closed before a claim takes effect, and a sweep forces a result when nobody has claimed.
 * Velocity estimation and mouse cursor helpers complete the set.
 */
#include "platform/toolkit/gestures.h"
#include <algorithm>

namespace tk {

// How far a pointer may stray before a press counts as movement. Kinds without a case of their own
// get the widest allowance, 18.
double touchSlopFor(PointerDeviceKind k) {
  switch (k) {
    case PointerDeviceKind::mouse: return 1.0;
    case PointerDeviceKind::stylus:
    case PointerDeviceKind::invertedStylus: return 4.0;
    case PointerDeviceKind::trackpad: return 1.0;
    default: return 18.0;
  }
}
// Twice the touch slop, for example 36 where touchSlopFor gives 18, because a pan measures travel
// in both axes together.
double panSlopFor(PointerDeviceKind k) { return touchSlopFor(k) * 2; }

GestureBinding& GestureBinding::instance() {
  static GestureBinding b;
  return b;
}

// ---------------------------------------------------------------- router

int PointerRouter::addRoute(int pointer, Route r) {
  // Pointer routes and global routes draw tokens from the same counter, so a token identifies one
  // route across both lists.
  routes_[pointer].push_back({next_, std::move(r)});
  return next_++;
}
void PointerRouter::removeRoute(int pointer, int token) {
  auto it = routes_.find(pointer);
  if (it == routes_.end()) return;
  std::erase_if(it->second, [token](auto& p) { return p.first == token; });
  // Dropping the empty entry keeps the map from growing with every pointer id, and it is what lets
  // route() stop early once the last route is gone.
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
    // Handlers may add or remove routes while they run, so the loop walks a copy. A route added
    // for this pointer during the dispatch first runs on the next event.
    auto copy = it->second;
    for (auto& [token, r] : copy) {
      // A route removed by an earlier one in this dispatch is skipped.
      auto cur = routes_.find(e.pointer);
      if (cur == routes_.end()) break;
      if (std::none_of(cur->second.begin(), cur->second.end(), [t = token](auto& p) { return p.first == t; })) continue;
      guarded("gestures", "while routing a pointer event", [&] { r(e); });
    }
  }
  // Global routes run after the pointer's own. The copy is taken only now, so changes the pointer
  // routes made to the global list already count for this event.
  auto g = global_;
  for (auto& [t, r] : g) guarded("gestures", "while routing a pointer event", [&] { r(e); });
}

// ---------------------------------------------------------------- arena

void GestureArenaManager::add(int pointer, GestureArenaMember* m) {
  // The first member creates the arena. Adding a member twice has no effect, which matters because
  // tryToResolve takes a member count of one to mean a sole contender.
  auto& a = arenas_[pointer];
  if (std::find(a.members.begin(), a.members.end(), m) == a.members.end()) a.members.push_back(m);
}
void GestureArenaManager::close(int pointer) {
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  // Claims made while the arena was open were only noted. Closing it lets them take effect, and a
  // lone member wins at once.
  it->second.open = false;
  tryToResolve(pointer);
}
void GestureArenaManager::sweep(int pointer) {
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  // A held arena outlives the sweep. The request is remembered and carried out by release().
  if (it->second.held) {
    it->second.pendingSweep = true;
    return;
  }
  // The arena is copied and erased before any callback, so a member that calls back into the
  // manager for this pointer finds no arena and cannot decide it a second time.
  Arena a = it->second;
  arenas_.erase(it);
  if (!a.members.empty()) {
    // With no claim made, the member that joined first wins by default, so the order in which
    // recognisers are added sets their priority.
    a.members.front()->acceptGesture(pointer);
    for (size_t i = 1; i < a.members.size(); ++i) a.members[i]->rejectGesture(pointer);
  }
}
void GestureArenaManager::hold(int pointer) {
  auto it = arenas_.find(pointer);
  if (it != arenas_.end()) it->second.held = true;
}
void GestureArenaManager::release(int pointer) {
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  // The hold must be lifted before sweeping, or sweep() would just postpone itself again.
  it->second.held = false;
  if (it->second.pendingSweep) sweep(pointer);
}
void GestureArenaManager::resolve(int pointer, GestureArenaMember* m, bool accepted) {
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  auto& a = it->second;
  if (accepted) {
    if (a.open) {
      // While members can still join, a claim is kept for close() to settle. The first claimant
      // stays the winner and later claims are ignored.
      if (!a.eagerWinner) a.eagerWinner = m;
    } else {
      resolveInFavour(pointer, m);
    }
  } else {
    auto mit = std::find(a.members.begin(), a.members.end(), m);
    if (mit == a.members.end()) return;
    a.members.erase(mit);
    m->rejectGesture(pointer);
    // Giving up can decide the arena for somebody else: if a tap and a drag compete in a closed
    // arena and the drag withdraws, the tap is the only member left and wins immediately.
    if (!a.open) tryToResolve(pointer);
  }
}
// Settles an arena when the outcome is already clear: a sole member wins, an empty arena
// disappears, and an early claim is honoured. Two or more members without a claim stay undecided
// until one resolves or the pointer is swept.
void GestureArenaManager::tryToResolve(int pointer) {
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  auto& a = it->second;
  if (a.members.size() == 1) {
    auto* m = a.members.front();
    arenas_.erase(it);
    m->acceptGesture(pointer);
  } else if (a.members.empty()) {
    arenas_.erase(it);
  } else if (a.eagerWinner) {
    resolveInFavour(pointer, a.eagerWinner);
  }
}
void GestureArenaManager::resolveInFavour(int pointer, GestureArenaMember* winner) {
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  Arena a = it->second;
  // Erased before the callbacks for the same reason as in sweep(). The losers are told first, so
  // they have cleaned up by the time the winner starts reporting its gesture.
  arenas_.erase(it);
  for (auto* m : a.members)
    if (m != winner) m->rejectGesture(pointer);
  winner->acceptGesture(pointer);
}
// Withdraws a member from every arena without calling it back, which makes it usable during
// destruction. Remaining members may win as a result.
void GestureArenaManager::removeMember(GestureArenaMember* m) {
  std::vector<int> touched;
  for (auto& [p, a] : arenas_) {
    auto it = std::find(a.members.begin(), a.members.end(), m);
    if (it != a.members.end()) {
      a.members.erase(it);
      if (a.eagerWinner == m) a.eagerWinner = nullptr;
      touched.push_back(p);
    }
  }
  // Resolving erases arenas, which would disturb the loop above, so the affected pointers are
  // gathered first. Each is looked up again because a callback for an earlier one may have removed
  // its arena.
  for (int p : touched)
    if (arenas_.count(p) && !arenas_[p].open) tryToResolve(p);
}

void PointerSignalResolver::registerHandler(const PointerEvent& e, std::function<void(const PointerEvent&)> fn) {
  // The first handler registered wins and later ones are dropped until resolve() has run.
  if (fn_) return;
  fn_ = std::move(fn);
  event_ = e;
}
void PointerSignalResolver::resolve(const PointerEvent& e) {
  if (!fn_) return;
  // The stored handler and event are taken out before the call, so the handler may register anew.
  // The explicit null is needed because a moved-from std::function is not guaranteed to be empty.
  auto fn = std::move(fn_);
  auto ev = *event_;
  fn_ = nullptr;
  event_.reset();
  guarded("gestures", "while resolving a pointer signal", [&] { fn(ev); });
}

// ---------------------------------------------------------------- velocity

void VelocityTracker::addPosition(Duration t, Offset p) {
  samples_.push_back({t, p});
  // Keeps the latest 20 samples, discarding the oldest.
  if (samples_.size() > 20) samples_.erase(samples_.begin());
}
// Estimates velocity in logical units per second from the recent samples, or zero when fewer than
// two are usable.
Offset VelocityTracker::velocity() const {
  if (samples_.size() < 2) return {};
  Duration newest = samples_.back().first;
  std::vector<std::pair<double, Offset>> pts;
  // Newest first; a pause of more than 40 ms between samples means the pointer had stopped.
  Duration prev = newest;
  for (auto it = samples_.rbegin(); it != samples_.rend(); ++it) {
    double age = seconds(newest - it->first);
    // Samples older than 100 ms no longer describe the current motion. The walk stops at the first
    // gap, so movement from before a pause is not mixed in.
    if (age > 0.1 || seconds(prev - it->first) > 0.04) break;
    // Times are negative ages, so they grow towards the newest sample and the slope keeps the
    // direction of movement.
    pts.push_back({-age, it->second});
    prev = it->first;
  }
  if (pts.size() < 2) return {};
  // Least-squares slope of position over time, per axis.
  double n = double(pts.size()), st = 0, sx = 0, sy = 0, stt = 0, stx = 0, sty = 0;
  for (auto& [t, p] : pts) {
    st += t; sx += p.dx; sy += p.dy; stt += t * t; stx += t * p.dx; sty += t * p.dy;
  }
  // For x = 0, 10, 20 at t = -0.02, -0.01, 0: n = 3, st = -0.03, sx = 30, stt = 0.0005 and stx =
  // -0.1. That gives den = 0.0006 and a numerator of 0.6, so 1000 per second.
  double den = n * stt - st * st;
  // Samples that share one timestamp give a zero denominator and have no slope.
  if (std::abs(den) < 1e-12) return {};
  return {(n * stx - st * sx) / den, (n * sty - st * sy) / den};
}

// ---------------------------------------------------------------- recogniser base

GestureRecognizer::~GestureRecognizer() { dispose(); }

void GestureRecognizer::dispose() {
  // The routes capture this recogniser by raw pointer and the arenas store it the same way, so
  // both must let go of it before it is destroyed.
  for (auto& [p, token] : tracked_) GestureBinding::instance().router.removeRoute(p, token);
  tracked_.clear();
  GestureBinding::instance().arena.removeMember(this);
  inArena_.clear();
}

void GestureRecognizer::addPointer(const PointerEvent& down) {
  if (isPointerAllowed(down)) addAllowedPointer(down);
}
bool GestureRecognizer::isPointerAllowed(const PointerEvent& down) const {
  return !supportedDevices || supportedDevices->count(down.kind) > 0;
}
void GestureRecognizer::startTrackingPointer(int pointer, const QTransform& t) {
  // A pointer gets one route however often tracking is requested, which keeps the single stored
  // token enough to undo it.
  if (tracked_.count(pointer)) return;
  tracked_[pointer] = GestureBinding::instance().router.addRoute(pointer, [this](const PointerEvent& e) {
    handleEvent(e.transformed(transforms_[e.pointer]));
  });
  transforms_[pointer] = t;
  GestureBinding::instance().arena.add(pointer, this);
  inArena_.insert(pointer);
}
void GestureRecognizer::stopTrackingPointer(int pointer) {
  auto it = tracked_.find(pointer);
  if (it == tracked_.end()) return;
  GestureBinding::instance().router.removeRoute(pointer, it->second);
  // The entry is erased before the hook below runs. The hook may resolve the gesture, be rejected
  // and land here again, and that second call then returns early.
  tracked_.erase(it);
  transforms_.erase(pointer);
  if (tracked_.empty()) didStopTrackingLastPointer(pointer);
}
void GestureRecognizer::resolve(bool accepted) {
  // The arena calls back into acceptGesture or rejectGesture, which edit inArena_, so the loop
  // uses a copy. Clearing it first also turns repeated resolve() calls into no-ops.
  auto ps = inArena_;
  inArena_.clear();
  for (int p : ps) GestureBinding::instance().arena.resolve(p, this, accepted);
}
void GestureRecognizer::resolvePointer(int pointer, bool accepted) {
  if (!inArena_.erase(pointer)) return;
  GestureBinding::instance().arena.resolve(pointer, this, accepted);
}

// ---------------------------------------------------------------- primary pointer

void PrimaryPointerGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  startTrackingPointer(down.pointer, down.transform);
  // Further pointers are tracked but do not replace the primary one or restart the deadline.
  if (state_ == State::ready) {
    state_ = State::possible;
    primary_ = down.pointer;
    initial_ = down;
    accepted_ = false;
    if (deadline) timer_ = rt::Timer::once(deadline->count() / 1000, [this] { didExceedDeadline(); });
  }
}
void PrimaryPointerGestureRecognizer::handleEvent(const PointerEvent& e) {
  if (state_ == State::possible && e.pointer == primary_) {
    double moved = (e.position - initial_.position).distance();
    // Separate limits apply before and after winning the arena, and an unset limit allows any
    // distance.
    bool pre = !accepted_ && preAcceptSlop && moved > *preAcceptSlop;
    bool post = accepted_ && postAcceptSlop && moved > *postAcceptSlop;
    if (e.type == PointerEventType::move && (pre || post)) {
      resolve(false);
      stopTrackingPointer(primary_);
    } else {
      handlePrimaryPointer(e);
    }
  }
  // Runs after the primary handler, so a subclass sees the up or cancel while the gesture is still
  // possible. Pointers other than the primary are released here too.
  if (e.type == PointerEventType::up || e.type == PointerEventType::cancel) stopTrackingPointer(e.pointer);
}
void PrimaryPointerGestureRecognizer::acceptGesture(int pointer) {
  inArena_.erase(pointer);
  if (pointer == primary_) accepted_ = true;
}
void PrimaryPointerGestureRecognizer::rejectGesture(int pointer) {
  inArena_.erase(pointer);
  if (pointer == primary_ && state_ == State::possible) {
    // A defunct recogniser ignores primary events, and cancelling the timer keeps the deadline
    // from firing for a lost gesture.
    state_ = State::defunct;
    timer_.cancel();
  }
}
void PrimaryPointerGestureRecognizer::didStopTrackingLastPointer(int) {
  timer_.cancel();
  state_ = State::ready;
  primary_ = -1;
}

// ---------------------------------------------------------------- tap

bool TapGestureRecognizer::isPointerAllowed(const PointerEvent& down) const {
  if (!GestureRecognizer::isPointerAllowed(down)) return false;
  // Without a matching callback the press is refused, so an idle recogniser does not compete in
  // the arena. The primary button takes precedence when both are down.
  if (down.buttons & kPrimaryButton) return onTap || onTapDown || onTapUp || onTapCancel;
  if (down.buttons & kSecondaryButton) return onSecondaryTap || onSecondaryTapDown || onSecondaryTapUp;
  return false;
}
void TapGestureRecognizer::handlePrimaryPointer(const PointerEvent& e) {
  if (e.type == PointerEventType::down) {
    button_ = e.buttons & kPrimaryButton ? kPrimaryButton : kSecondaryButton;
  } else if (e.type == PointerEventType::up) {
    up_ = e;
    checkUp();
  } else if (e.type == PointerEventType::cancel) {
    // If the arena was still undecided, this call ends in rejectGesture, which reports the cancel
    // and clears sentDown_, so the block below stays silent. After a win there is nothing left to
    // resolve and the block below reports it.
    resolve(false);
    if (sentDown_) {
      if (button_ == kPrimaryButton && onTapCancel) onTapCancel();
      if (button_ == kSecondaryButton && onSecondaryTapCancel) onSecondaryTapCancel();
    }
    reset();
  }
}
void TapGestureRecognizer::didExceedDeadline() { checkDown(); }
void TapGestureRecognizer::checkDown() {
  // Both the deadline and a completed tap come here, and the flag makes sure the down is reported
  // once per tap.
  if (sentDown_) return;
  sentDown_ = true;
  TapDownDetails d{initial_.position, initial_.localPosition, initial_.kind};
  if (button_ == kPrimaryButton && onTapDown) onTapDown(d);
  if (button_ == kSecondaryButton && onSecondaryTapDown) onSecondaryTapDown(d);
}
void TapGestureRecognizer::checkUp() {
  // A tap needs both the arena win and the up event, which can come in either order. Whichever is
  // second completes it.
  if (!wonArena_ || !up_) return;
  // A quick tap can finish before the deadline, so the down is sent here first to keep callbacks
  // in down, up, tap order.
  checkDown();
  TapUpDetails u{up_->position, up_->localPosition, up_->kind};
  int b = button_;
  // The details and button are copied out and the state reset before the callbacks, so a callback
  // meets a recogniser that is ready for another tap.
  reset();
  if (b == kPrimaryButton) {
    if (onTapUp) onTapUp(u);
    if (onTap) onTap();
  } else {
    if (onSecondaryTapUp) onSecondaryTapUp(u);
    if (onSecondaryTap) onSecondaryTap();
  }
}
void TapGestureRecognizer::acceptGesture(int pointer) {
  PrimaryPointerGestureRecognizer::acceptGesture(pointer);
  if (pointer == primary_ || (up_ && up_->pointer == pointer)) {
    wonArena_ = true;
    checkUp();
  }
}
void TapGestureRecognizer::rejectGesture(int pointer) {
  bool wasPrimary = pointer == primary_ || (up_ && up_->pointer == pointer);
  PrimaryPointerGestureRecognizer::rejectGesture(pointer);
  if (wasPrimary) {
    if (sentDown_) {
      if (button_ == kPrimaryButton && onTapCancel) onTapCancel();
      if (button_ == kSecondaryButton && onSecondaryTapCancel) onSecondaryTapCancel();
    }
    reset();
  }
}
void TapGestureRecognizer::didStopTrackingLastPointer(int pointer) {
  // The up may arrive before the arena is decided: keep what is needed to finish later.
  timer_.cancel();
  state_ = State::ready;
  if (!up_) primary_ = -1;
}
void TapGestureRecognizer::reset() {
  sentDown_ = false;
  wonArena_ = false;
  up_.reset();
  primary_ = -1;
  state_ = State::ready;
  timer_.cancel();
}

// ---------------------------------------------------------------- double tap

void DoubleTapGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  if (!(down.buttons & kPrimaryButton)) return;
  if (firstUp_) {
    // The second press must start within 300 ms of the first release and no more than 100 units
    // from it. Otherwise it becomes the first tap of a new pair.
    bool inTime = down.timeStamp - firstUp_->timeStamp <= ms(300);
    bool near = (down.position - firstUp_->position).distance() <= 100;
    if (!inTime || !near) firstUp_.reset();
  }
  down_ = down;
  startTrackingPointer(down.pointer, down.transform);
  if (firstUp_ && onDoubleTapDown) onDoubleTapDown({down.position, down.localPosition, down.kind});
}
void DoubleTapGestureRecognizer::handleEvent(const PointerEvent& e) {
  // Four times the slop, for example 72 where the slop is 18. Moving further abandons the pair,
  // including a first tap already made.
  if (e.type == PointerEventType::move && down_ && (e.position - down_->position).distance() > touchSlopFor(e.kind) * 4) {
    firstUp_.reset();
    resolvePointer(e.pointer, false);
    stopTrackingPointer(e.pointer);
  } else if (e.type == PointerEventType::up) {
    if (firstUp_) {
      firstUp_.reset();
      resolvePointer(e.pointer, false);
      stopTrackingPointer(e.pointer);
      if (onDoubleTap) onDoubleTap();
      // Returning here keeps the second release from being stored as the first tap of another
      // pair.
      return;
    }
    firstUp_ = e;
    // Step aside so that a plain tap can win this sequence.
    resolvePointer(e.pointer, false);
    stopTrackingPointer(e.pointer);
  } else if (e.type == PointerEventType::cancel) {
    firstUp_.reset();
    stopTrackingPointer(e.pointer);
  }
}
// Losing the arena does not forget the first tap or stop tracking, since a plain tap is expected
// to win those sequences while the pair is being counted.
void DoubleTapGestureRecognizer::rejectGesture(int pointer) { inArena_.erase(pointer); }

// ---------------------------------------------------------------- long press

void LongPressGestureRecognizer::didExceedDeadline() {
  if (state_ != State::possible) return;
  // Claims the pointer so that competing recognisers are rejected. Winning earlier, as a sole
  // member, reports nothing by itself because the press has not yet lasted long enough.
  resolve(true);
  long_ = true;
  if (onLongPressStart) onLongPressStart({initial_.position, initial_.localPosition});
  if (onLongPress) onLongPress();
}
void LongPressGestureRecognizer::acceptGesture(int pointer) {
  PrimaryPointerGestureRecognizer::acceptGesture(pointer);
}
void LongPressGestureRecognizer::handlePrimaryPointer(const PointerEvent& e) {
  if (e.type == PointerEventType::up) {
    if (long_) {
      if (onLongPressEnd) onLongPressEnd({e.position, e.localPosition});
      if (onLongPressUp) onLongPressUp();
    } else {
      // Released before the deadline: withdrawing leaves the pointer to a competitor such as a
      // tap.
      resolve(false);
    }
    long_ = false;
  } else if (e.type == PointerEventType::move && long_) {
    if (onLongPressMoveUpdate) onLongPressMoveUpdate({e.position, e.localPosition});
  } else if (e.type == PointerEventType::cancel) {
    if (long_ && onLongPressCancel) onLongPressCancel();
    long_ = false;
    resolve(false);
  }
}

// ---------------------------------------------------------------- drag

bool DragGestureRecognizer::hasSufficientGlobalDistanceToAccept(PointerDeviceKind kind, double distance) const {
  // A pan compares the length of the whole movement, other directions the travel along one axis.
  // With a slop of 18, a pan by (30, 20) has length 36.06 and just passes its limit of 36.
  double slop = direction == Direction::pan ? panSlopFor(kind) : touchSlopFor(kind);
  return std::abs(distance) > slop;
}
bool DragGestureRecognizer::isPointerAllowed(const PointerEvent& down) const {
  return GestureRecognizer::isPointerAllowed(down) && (down.buttons & buttons);
}
void DragGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  startTrackingPointer(down.pointer, down.transform);
  trackers_[down.pointer] = VelocityTracker(down.kind);
  trackers_[down.pointer].addPosition(down.timeStamp, down.position);
  if (state_ == State::ready) {
    state_ = State::possible;
    initialGlobal_ = lastGlobal_ = down.position;
    initialLocal_ = down.localPosition;
    pendingDelta_ = {};
    kind_ = down.kind;
    lastTransform_ = down.transform;
    if (onDown) onDown({down.position, down.localPosition, down.kind, down.timeStamp});
  } else if (state_ == State::accepted) {
    // A pointer that lands during a running drag is claimed straight away. acceptGesture then
    // returns early, so onStart is not repeated.
    resolvePointer(down.pointer, true);
  }
}
void DragGestureRecognizer::handleEvent(const PointerEvent& e) {
  if (e.type == PointerEventType::move) {
    trackers_[e.pointer].addPosition(e.timeStamp, e.position);
    Offset d = e.position - lastGlobal_;
    lastGlobal_ = e.position;
    lastTime_ = e.timeStamp;
    if (state_ == State::accepted) {
      Offset r = restrict(d);
      std::optional<double> primary;
      if (direction != Direction::pan) primary = primaryOf(d);
      if (onUpdate) onUpdate({r, primary, e.position, e.localPosition});
    } else {
      // Movement before acceptance is summed with its sign, so going back and forth cancels out.
      // The sum is also kept for replay once the drag is accepted.
      pendingDelta_ += d;
      double dist = direction == Direction::pan ? pendingDelta_.distance() : primaryOf(pendingDelta_);
      if (hasSufficientGlobalDistanceToAccept(e.kind, dist)) resolve(true);
    }
  } else if (e.type == PointerEventType::up || e.type == PointerEventType::cancel) {
    if (e.type == PointerEventType::up) trackers_[e.pointer].addPosition(e.timeStamp, e.position);
    stopTrackingPointer(e.pointer);
  }
}
void DragGestureRecognizer::acceptGesture(int pointer) {
  inArena_.erase(pointer);
  if (state_ == State::accepted) return;
  if (onlyAcceptDragOnThreshold && state_ == State::possible) {
    double dist = direction == Direction::pan ? pendingDelta_.distance() : primaryOf(pendingDelta_);
    if (!hasSufficientGlobalDistanceToAccept(kind_, dist)) {
      // Won by default but not dragged far enough: treat as nothing.
      return;
    }
  }
  state_ = State::accepted;
  Offset delta = pendingDelta_;
  // Travel collected before acceptance is reported as one update right after onStart, so the
  // dragged content does not lose the distance spent passing the slop.
  pendingDelta_ = {};
  if (onStart) onStart({initialGlobal_, initialLocal_, kind_, lastTime_});
  if (delta.distance() > 0 && onUpdate) {
    std::optional<double> primary;
    if (direction != Direction::pan) primary = primaryOf(delta);
    onUpdate({restrict(delta), primary, lastGlobal_, Offset::fromQt(lastTransform_.map(lastGlobal_.qt()))});
  }
}
void DragGestureRecognizer::rejectGesture(int pointer) {
  inArena_.erase(pointer);
  // If this was the last tracked pointer of an undecided drag, stopping it leads to onCancel
  // through didStopTrackingLastPointer.
  stopTrackingPointer(pointer);
}
void DragGestureRecognizer::didStopTrackingLastPointer(int pointer) {
  if (state_ == State::possible) {
    resolve(false);
    if (onCancel) onCancel();
  } else if (state_ == State::accepted) {
    // The velocity comes from the pointer that was released last, and must be read before the
    // trackers are cleared.
    Offset v = trackers_[pointer].velocity();
    v = restrict(v);
    double speed = v.distance();
    // Speeds below the minimum count as no fling. Those above the maximum are scaled down with
    // their direction kept: at 10000 with a maximum of 8000, both components are multiplied by
    // 0.8.
    if (speed < minFlingVelocity) v = {};
    else if (speed > maxFlingVelocity) v = v * (maxFlingVelocity / speed);
    std::optional<double> pv;
    if (direction != Direction::pan) pv = primaryOf(v);
    if (onEnd) onEnd({v, pv, lastGlobal_, {}});
  }
  trackers_.clear();
  state_ = State::ready;
}

// ---------------------------------------------------------------- cursors

std::set<const MouseTrackerAnnotation*>& liveMouseAnnotations() {
  // Built on first use, so annotations created during static initialisation can register.
  // Membership tells whether a raw annotation pointer still refers to a living object.
  static std::set<const MouseTrackerAnnotation*> s;
  return s;
}
MouseTrackerAnnotation::MouseTrackerAnnotation() { liveMouseAnnotations().insert(this); }
MouseTrackerAnnotation::~MouseTrackerAnnotation() { liveMouseAnnotations().erase(this); }

Qt::CursorShape toQtCursor(MouseCursor c) {
  switch (c) {
    case MouseCursor::click: return Qt::PointingHandCursor;
    case MouseCursor::text: return Qt::IBeamCursor;
    case MouseCursor::grab: return Qt::OpenHandCursor;
    case MouseCursor::grabbing: return Qt::ClosedHandCursor;
    case MouseCursor::forbidden: return Qt::ForbiddenCursor;
    case MouseCursor::resizeLeftRight: return Qt::SizeHorCursor;
    case MouseCursor::resizeUpDown: return Qt::SizeVerCursor;
    case MouseCursor::none: return Qt::BlankCursor;
    case MouseCursor::wait: return Qt::WaitCursor;
    // Cursors without a case of their own show the ordinary arrow.
    default: return Qt::ArrowCursor;
  }
}

}  // namespace tk
