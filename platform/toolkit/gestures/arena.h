#pragma once
// The gesture arena: recognisers compete per pointer until one wins.
#include <map>
#include <vector>

namespace tk {

// A contestant for a pointer; the arena accepts exactly one member per pointer and rejects the rest.
class GestureArenaMember {
 public:
  virtual ~GestureArenaMember() = default;
  virtual void acceptGesture(int pointer) = 0;
  virtual void rejectGesture(int pointer) = 0;
};

// One arena per pointer: members join on down, the arena closes after the down is dispatched and is
// swept on up; a held arena waits for release. Members are not owned.
class GestureArenaManager {
 public:
  void add(int pointer, GestureArenaMember* m);
  void close(int pointer);
  void sweep(int pointer);
  void hold(int pointer);
  void release(int pointer);
  void resolve(int pointer, GestureArenaMember* m, bool accepted);
  void removeMember(GestureArenaMember* m);  // a member going away
  bool hasArena(int pointer) const { return arenas_.count(pointer) > 0; }

 private:
  struct Arena {
    std::vector<GestureArenaMember*> members;
    bool open = true, held = false, pendingSweep = false;
    GestureArenaMember* eagerWinner = nullptr;
  };
  void tryToResolve(int pointer);
  void resolveInFavour(int pointer, GestureArenaMember* winner);
  std::map<int, Arena> arenas_;
};

}  // namespace tk
