/*
 * Settles each pointer's contest. Closing an arena ends it at once if a single member is left or
 * one has claimed early; after that the first claim wins, and a sweep gives an undecided pointer
 * to the member that joined first. An arena leaves the map before its winner is told, because the
 * callbacks may call back into the manager; such calls then find no arena and return.
 */
#include "platform/toolkit/gestures/arena.h"
#include <algorithm>
#include <vector>

namespace tk {

void GestureArenaManager::add(int pointer, GestureArenaMember* m) {
  auto& a = arenas_[pointer];
  if (std::find(a.members.begin(), a.members.end(), m) == a.members.end()) a.members.push_back(m);
}

void GestureArenaManager::close(int pointer) {
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  it->second.open = false;
  tryToResolve(pointer);
}

void GestureArenaManager::sweep(int pointer) {
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  if (it->second.held) {
    // Remembered so that release() can carry it out; otherwise the arena would stay undecided.
    it->second.pendingSweep = true;
    return;
  }
  Arena a = it->second;
  arenas_.erase(it);
  if (!a.members.empty()) {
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
  it->second.held = false;
  if (it->second.pendingSweep) sweep(pointer);
}

void GestureArenaManager::resolve(int pointer, GestureArenaMember* m, bool accepted) {
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  auto& a = it->second;
  if (accepted) {
    if (a.open) {
      // Only noted for now, since more members may still join. Later claims don't replace the
      // first.
      if (!a.eagerWinner) a.eagerWinner = m;
    } else {
      resolveInFavour(pointer, m);
    }
  } else {
    auto mit = std::find(a.members.begin(), a.members.end(), m);
    if (mit == a.members.end()) return;
    // Removed before the callback, so that a member which rejects again from inside rejectGesture
    // isn't found and the calls don't recurse.
    a.members.erase(mit);
    m->rejectGesture(pointer);
    if (!a.open) tryToResolve(pointer);
  }
}

void GestureArenaManager::tryToResolve(int pointer) {
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  auto& a = it->second;
  // With three members, the first rejection leaves two and changes nothing; the second leaves one,
  // which wins without claiming.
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
  arenas_.erase(it);
  // Losers hear first, so they have cleaned up before the winner starts to act.
  for (auto* m : a.members)
    if (m != winner) m->rejectGesture(pointer);
  winner->acceptGesture(pointer);
}

void GestureArenaManager::removeMember(GestureArenaMember* m) {
  // Collected first because tryToResolve erases from arenas_, which would break the loop over it.
  std::vector<int> touched;
  for (auto& [p, a] : arenas_) {
    auto it = std::find(a.members.begin(), a.members.end(), m);
    if (it != a.members.end()) {
      a.members.erase(it);
      if (a.eagerWinner == m) a.eagerWinner = nullptr;
      touched.push_back(p);
    }
  }
  for (int p : touched)
    if (arenas_.count(p) && !arenas_[p].open) tryToResolve(p);
}

}  // namespace tk
