/*
 * Keeps a graph of cells up to date by marking first and recomputing later. A published change
 * marks direct dependents dirty and cells further away as to be checked, and observed ones are
 * queued for a flush that runs as a microtask. ensureFresh then pulls: it refreshes a cell's
 * sources before the cell and rebuilds just where a source really changed. beginBuild and endBuild
 * bracket each build, sharing a stack and a depth counter that hold back listener calls until the
 * outermost build ends. Containers own the cells by key, and a scope shares its parent's graph, so
 * marking and flushing cross scope borders.
 */
#include "platform/state/container.h"
#include "platform/base/logger.h"
#include <stdexcept>

namespace sc {

// A null error skips the rethrow and gets the back-off like an ordinary failure.
std::optional<rt::Millis> defaultRetry(int attempt, const std::exception_ptr& error) {
  if (attempt >= 9) return std::nullopt;  // ten attempts in all
  try {
    if (error) std::rethrow_exception(error);
  } catch (const ks::StateError&) {
    return std::nullopt;
  } catch (const std::logic_error&) {
    return std::nullopt;
  } catch (...) {
    // every other error is worth retrying: fall through to the back-off
  }
  rt::Millis delay = 200;
  // Attempt 0 waits 200 ms, attempt 3 waits 1600, and attempts 5 to 8 wait 6400. Stopping at 6400
  // also keeps the doubling from growing with the attempt number.
  for (int i = 0; i < attempt && delay < 6400; ++i) delay *= 2;
  return std::min<rt::Millis>(delay, 6400);
}

std::optional<rt::Millis> noRetry(int, const std::exception_ptr&) { return std::nullopt; }

namespace detail {

QString mustOverrideText(const CellBase* c) {
  return QString::fromUtf8(c->key.name) + QStringLiteral(" must be overridden before it is read");
}

void logIgnoredWrite(const QString& name) {
  ks::commonPrint().log(name + QStringLiteral(": write from a notifier that is no longer mounted ignored"),
                        ks::LogLevel::debug);
}

CellBase::CellBase(Container* o, Key k, Lifetime life)
    : owner(o), graph(&o->graph()), key(std::move(k)), lifetime(life) {}

void checkGraphThread(const Graph& g) {
  if (g.thread != std::this_thread::get_id())
    throw StateError(QStringLiteral("sc::Container called from another thread"));
}

void Graph::checkThread() const { checkGraphThread(*this); }

// Names are collected from the first appearance of c on the build stack, then c is added again to
// close the loop. With x, a, b on the stack and c being a, the text is "a -> b -> a"; x led to the
// cycle but is not part of it.
QString cyclePath(const Graph& g, const CellBase* c) {
  QStringList names;
  bool on = false;
  for (const CellBase* s : g.stack) {
    if (s == c) on = true;
    if (on) names << s->name();
  }
  names << c->name();
  return names.join(QStringLiteral(" -> "));
}

void Graph::ensureFresh(CellBase* c) {
  if (c->disposed) throw StateError(c->name() + QStringLiteral(" was disposed"));
  if (c->building) throw StateError(QStringLiteral("circular dependency: ") + cyclePath(*this, c));
  if (c->status == CellBase::Status::clean) return;
  // A checked cell has a changed cell somewhere upstream, but perhaps no changed direct source.
  // Refreshing a source can publish, and markChanged then turns this cell dirty. If no source does
  // so, the cell becomes clean again without running its build.
  if (c->status == CellBase::Status::check) {
    for (size_t i = 0; i < c->deps.size(); ++i) {
      CellBase* source = c->deps[i]->source;
      ensureFresh(source);
      if (c->status == CellBase::Status::dirty) break;
    }
    if (c->status == CellBase::Status::check) {
      c->status = CellBase::Status::clean;
      return;
    }
  }
  // The build runs user code that may dispose this cell and drop it from its container, so a
  // reference is held until rebuild returns.
  auto keep = c->shared_from_this();
  c->rebuild(false);
}

// Must be paired with endBuild. The dispose callbacks run before the generation moves on, so a Ref
// of the old build still counts as current inside them.
void Graph::beginBuild(CellBase* c) {
  checkThread();
  // The previous build is discarded: its dispose callbacks and subscriptions go first.
  auto disposers = std::move(c->disposers);
  c->disposers.clear();
  for (auto it = disposers.rbegin(); it != disposers.rend(); ++it) {
    try {
      (*it)();
    } catch (...) {
      rt::reportUncaught(QStringLiteral("dispose callback of ") + c->name(), std::current_exception());
    }
  }
  auto owned = std::move(c->buildOwned);
  c->buildOwned.clear();
  owned.clear();
  // The new generation turns away Refs of earlier builds. The new epoch makes the existing edges
  // count as not watched until link() stamps them again.
  ++c->generation;
  ++c->epoch;
  c->buildState = std::make_shared<BuildState>(BuildState{c->weak_from_this(), c->generation, c->owner});
  c->building = true;
  c->invalidateAfterBuild = false;
  stack.push_back(c);
  ++buildDepth;
}

// The kept edges are moved to the front in place. With the cell at epoch 5 and edges stamped 5, 4,
// 5, the middle one is unlinked, the third moves to index 1, and the resize to 2 frees the rest.
void Graph::endBuild(CellBase* c) {
  if (!stack.empty() && stack.back() == c) stack.pop_back();
  --buildDepth;
  c->building = false;
  // Dependencies not watched again in this build are dropped.
  auto& deps = c->deps;
  size_t kept = 0;
  for (size_t i = 0; i < deps.size(); ++i) {
    if (deps[i]->epoch == c->epoch) {
      deps[kept++] = std::move(deps[i]);
    } else {
      unlink(deps[i].get());
    }
  }
  deps.resize(kept);
  // The order matters here: markDirty would just set the flag again while building is true, and it
  // ignores a cell that is still unbuilt. So both fields are settled before an invalidation
  // received during the build is replayed.
  c->status = CellBase::Status::clean;
  if (c->invalidateAfterBuild) {
    c->invalidateAfterBuild = false;
    markDirty(c);
  }
  if (buildDepth == 0) runDeferred();
}

void Graph::markChanged(CellBase* c) {
  auto dependents = c->dependents;  // marking never unlinks, but filters run user code
  for (Edge* e : dependents) {
    // An edge with an old epoch belongs to a target that is building and has not watched this
    // source again yet. It will either read the new value when it does, or lose the edge in
    // endBuild.
    if (e->epoch != e->target->epoch) continue;
    bool news = e->plain;
    for (auto& f : e->filters) {
      bool changed = true;
      try {
        changed = f();
      } catch (...) {
        // a throwing equality check counts as a change, so watchers still hear of it
      }
      news = news || changed;
    }
    if (news) markDirty(e->target);
  }
}

// Marks t dirty and the clean cells that depend on it, directly or not, as check. If b watches a
// and c watches b, a change of a makes b dirty and c check; should b rebuild to a value its gate
// calls equal, c is never rebuilt.
void Graph::markDirty(CellBase* t) {
  if (t->disposed) return;
  if (t->building) {
    t->invalidateAfterBuild = true;
    return;
  }
  if (t->status == CellBase::Status::dirty || t->status == CellBase::Status::unbuilt) return;
  const bool wasClean = t->status == CellBase::Status::clean;
  t->status = CellBase::Status::dirty;
  if (t->observed()) scheduleFlush(t);
  // A cell that was in check had its dependents marked when it got there, so the walk need not be
  // repeated.
  if (!wasClean) return;
  std::vector<CellBase*> work{t};
  while (!work.empty()) {
    CellBase* c = work.back();
    work.pop_back();
    for (Edge* e : c->dependents) {
      CellBase* d = e->target;
      // Passing over cells that are not clean lets each one enter the work list at most once, even
      // when several paths lead to it.
      if (d->status != CellBase::Status::clean || d->building) continue;
      d->status = CellBase::Status::check;
      if (d->observed()) scheduleFlush(d);
      work.push_back(d);
    }
  }
}

void Graph::invalidate(CellBase* c) {
  if (c->disposed) return;
  if (c->lifetime == Lifetime::autoDispose && c->subscriberCount() == 0) {
    dispose(c);
    return;
  }
  if (c->building) {
    c->invalidateAfterBuild = true;
    return;
  }
  if (c->status == CellBase::Status::unbuilt) return;
  markDirty(c);
}

// Exceptions stop here, so a failing listener does not keep publish() from reaching the ones after
// it.
void Graph::deliver(std::function<void()> fn) {
  if (buildDepth > 0) {
    deferred.push_back(std::move(fn));
    return;
  }
  try {
    fn();
  } catch (...) {
    rt::reportUncaught(QStringLiteral("listener"), std::current_exception());
  }
}

void Graph::runDeferred() {
  static thread_local bool running = false;
  // A listener can start a build whose end calls this again. The inner call returns, and the loop
  // already running picks up what was queued, after the current batch.
  if (running) return;
  running = true;
  while (!deferred.empty()) {
    auto batch = std::move(deferred);
    deferred.clear();
    for (auto& fn : batch) {
      try {
        fn();
      } catch (...) {
        rt::reportUncaught(QStringLiteral("listener"), std::current_exception());
      }
    }
  }
  running = false;
}

void Graph::scheduleFlush(CellBase* c) {
  if (c->flushQueued) return;
  c->flushQueued = true;
  flushQueue.push_back(c->shared_from_this());
  if (flushScheduled) return;
  flushScheduled = true;
  // The task holds the graph weakly, so a pending flush does not prolong its life and does nothing
  // once the graph is gone.
  std::weak_ptr<Graph> weak = self;
  rt::microtask([weak] {
    if (auto g = weak.lock()) g->flush();
  });
}

void Graph::flush() {
  flushScheduled = false;
  while (!flushQueue.empty()) {
    auto batch = std::move(flushQueue);
    flushQueue.clear();
    for (auto& c : batch) {
      // Cleared before the recompute so that a cell made stale again by it can be queued for the
      // next batch.
      c->flushQueued = false;
      if (c->disposed) continue;
      try {
        ensureFresh(c.get());
      } catch (...) {
        rt::reportUncaught(QStringLiteral("flush of ") + c->name(), std::current_exception());
      }
    }
  }
}

void Graph::scheduleDisposeCheck(CellBase* c) {
  if (c->lifetime == Lifetime::keepAlive || c->disposed || c->disposeQueued || c->subscriberCount() > 0) return;
  c->disposeQueued = true;
  disposeQueue.push_back(c->weak_from_this());
  if (disposeScheduled) return;
  disposeScheduled = true;
  std::weak_ptr<Graph> weak = self;
  rt::microtask([weak] {
    if (auto g = weak.lock()) g->runDisposeChecks();
  });
}

void Graph::runDisposeChecks() {
  disposeScheduled = false;
  // Disposing a cell unlinks its sources, which may queue them in turn. When a watches b and b
  // watches c, losing the last listener of a takes down all three auto-dispose cells in this one
  // run, over three batches.
  while (!disposeQueue.empty()) {
    auto batch = std::move(disposeQueue);
    disposeQueue.clear();
    for (auto& w : batch) {
      auto c = w.lock();
      if (!c) continue;
      c->disposeQueued = false;
      // Conditions are tested again because a subscriber may have arrived since the check was
      // queued: closing one listener and adding another before the checkpoint keeps the cell and
      // its state.
      if (!c->disposed && c->lifetime == Lifetime::autoDispose && c->subscriberCount() == 0 && !c->building)
        dispose(c.get());
    }
  }
}

void Graph::dispose(CellBase* c) {
  if (c->disposed) return;
  auto keep = c->shared_from_this();
  // Set before any callback runs, so a nested dispose returns at once and Refs of this cell
  // already report that they are not mounted.
  c->disposed = true;
  ++c->generation;
  auto disposers = std::move(c->disposers);
  c->disposers.clear();
  for (auto it = disposers.rbegin(); it != disposers.rend(); ++it) {
    try {
      (*it)();
    } catch (...) {
      rt::reportUncaught(QStringLiteral("dispose callback of ") + c->name(), std::current_exception());
    }
  }
  auto owned = std::move(c->buildOwned);
  c->buildOwned.clear();
  owned.clear();
  c->onDisposed();
  // Calls waiting in the deferred queue or in a publish() snapshot hold their own reference to the
  // listener, so clearing the list is not enough; they test this flag before calling back.
  for (auto& l : c->listeners) l->active = false;
  c->listeners.clear();
  for (auto& e : c->deps) unlink(e.get());
  c->deps.clear();
  // Only a container disposal leaves dependents behind; cut them loose.
  auto dependents = c->dependents;
  for (Edge* e : dependents) {
    auto& tdeps = e->target->deps;
    std::erase_if(tdeps, [e](const std::unique_ptr<Edge>& x) { return x.get() == e; });
  }
  c->dependents.clear();
  // This drops the container's reference. The key passed in lives inside the cell, which is why
  // keep must outlast the call.
  c->owner->eraseCell(c->key);
}

// There is one edge per source and target, however often the source is watched. The first watch in
// a build resets what the previous build recorded; later ones add to it. Two selections and a
// plain watch give one edge with two filters and plain set, so any published change marks the
// target.
void Graph::link(CellBase* target, CellBase* source, std::function<bool()> filter) {
  Edge* edge = nullptr;
  for (auto& e : target->deps)
    if (e->source == source) {
      edge = e.get();
      break;
    }
  if (!edge) {
    auto e = std::make_unique<Edge>();
    e->source = source;
    e->target = target;
    e->sourceIndex = source->dependents.size();
    source->dependents.push_back(e.get());
    edge = e.get();
    target->deps.push_back(std::move(e));
  }
  if (edge->epoch != target->epoch) {
    edge->epoch = target->epoch;
    edge->plain = false;
    edge->filters.clear();
  }
  if (filter) edge->filters.push_back(std::move(filter));
  else edge->plain = true;
}

void Graph::unlink(Edge* e) {
  CellBase* source = e->source;
  auto& ds = source->dependents;
  // Removal swaps in the last edge, so its cost does not depend on the number of dependents.
  // Removing e0 from [e0, e1, e2] leaves [e2, e1], and the index stored in e2 becomes 0. The edge
  // itself is freed by the target's deps list, which owns it.
  if (e->sourceIndex < ds.size() && ds[e->sourceIndex] == e) {
    Edge* last = ds.back();
    ds[e->sourceIndex] = last;
    last->sourceIndex = e->sourceIndex;
    ds.pop_back();
  }
  scheduleDisposeCheck(source);
}

void Graph::removeListener(CellBase* c, ListenerBase* l) {
  std::erase_if(c->listeners, [l](const std::shared_ptr<ListenerBase>& x) { return x.get() == l; });
  scheduleDisposeCheck(c);
}

}  // namespace detail

// --- Ref ----------------------------------------------------------------------------------

detail::CellBase* Ref::self() const {
  auto c = s_->cell.lock();
  if (!c) throw StateError(QStringLiteral("a provider's build was used after its cell was disposed"));
  c->graph->checkThread();
  // A coroutine from an earlier build that resumes after a rebuild fails here instead of adding
  // dependencies or callbacks to the newer build.
  if (c->disposed || c->generation != s_->generation)
    throw StateError(c->name() + QStringLiteral(": a build that is no longer current cannot be used"));
  return c.get();
}

bool Ref::mounted() const {
  auto c = s_->cell.lock();
  if (c) c->graph->checkThread();
  return c && !c->disposed && c->generation == s_->generation;
}

// Unlike the calls that go through self(), this does nothing for an outdated build.
void Ref::invalidateSelf() const {
  auto c = s_->cell.lock();
  if (!c || c->disposed || c->generation != s_->generation) return;
  c->graph->invalidate(c.get());
}

void Ref::onDispose(std::function<void()> fn) const { self()->disposers.push_back(std::move(fn)); }

// --- Container ----------------------------------------------------------------------------

Container::Container(std::vector<Override> overrides) : graph_(std::make_shared<detail::Graph>()) {
  // The graph needs a weak pointer to itself for its microtasks; until it is set, they would find
  // nothing to lock and queued work would not run.
  graph_->self = graph_;
  rt::checkThread("sc::Container");
  setOverrides(std::move(overrides));
}

Container::Container(Container* parent, std::vector<Override> overrides)
    : graph_(parent->graph_), parent_(parent), root_(parent->root_), hasOverrides_(parent->hasOverrides_) {
  setOverrides(std::move(overrides));
}

Container::~Container() { dispose(); }

void Container::setOverrides(std::vector<Override> overrides) {
  for (auto& o : overrides) {
    // Keys include the family argument, so two members of one family can be overridden side by
    // side, while the same member twice is an error.
    if (overrides_.count(o.key)) throw StateError(o.key.text() + QStringLiteral(" is overridden twice"));
    overrides_.emplace(o.key, std::move(o));
    hasOverrides_ = true;
  }
}

std::unique_ptr<Container> Container::scope(std::vector<Override> overrides) {
  checkUsable();
  std::unique_ptr<Container> child(new Container(this, std::move(overrides)));
  // The parent keeps a plain pointer and the caller owns the scope; the child takes itself off
  // this list in dispose().
  children_.push_back(child.get());
  return child;
}

void Container::dispose() {
  if (disposed_) return;
  graph_->checkThread();
  // Copied because each child erases itself from children_. Children go first since their cells
  // may depend on cells held here.
  auto children = children_;
  for (Container* child : children) child->dispose();
  disposed_ = true;
  // Graph::dispose erases each cell from cells_, so the loop walks a separate list.
  std::vector<std::shared_ptr<detail::CellBase>> cells;
  cells.reserve(cells_.size());
  for (auto& [k, c] : cells_) cells.push_back(c);
  for (auto& c : cells) graph_->dispose(c.get());
  cells_.clear();
  if (parent_) std::erase(parent_->children_, this);
}

void Container::setDefaultRetry(RetryPolicy policy) {
  checkUsable();
  // The policy is stored in the shared graph, so setting it on a scope also changes it for the
  // root and the other scopes.
  graph_->defaultRetry = policy;
}

void Container::checkUsable() const {
  graph_->checkThread();
  if (disposed_) throw StateError(QStringLiteral("the container has been disposed"));
}

// The nearest container that overrides the key owns its cell, otherwise the root does. Scopes
// without such an override therefore share one cell.
Container* Container::ownerFor(const detail::Key& k) {
  for (Container* c = this; c; c = c->parent_)
    if (c->overrides_.count(k)) return c;
  return root_;
}

const Override* Container::overrideFor(const detail::Key& k) const {
  auto it = overrides_.find(k);
  return it == overrides_.end() ? nullptr : &it->second;
}

std::shared_ptr<detail::CellBase> Container::findCell(const detail::Key& k) const {
  auto it = cells_.find(k);
  return it == cells_.end() ? nullptr : it->second;
}

void Container::eraseCell(const detail::Key& k) { cells_.erase(k); }

// Covers this container and its ancestors, not its child scopes. Members are collected first
// because invalidating an unobserved auto-dispose cell erases it from the map being walked.
void Container::invalidateFamily(const void* family) {
  for (Container* c = this; c; c = c->parent_) {
    std::vector<std::shared_ptr<detail::CellBase>> members;
    for (auto& [k, cell] : c->cells_)
      if (k.id == family) members.push_back(cell);
    for (auto& m : members) graph_->invalidate(m.get());
  }
}

}  // namespace sc
