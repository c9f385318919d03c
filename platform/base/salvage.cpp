/*
 * Rebuilds a damaged JSON record from the entries a caller's strict reader still accepts, and
 * writes the warnings about what was lost. salvageJson walks the top-level entries and Walker
 * recurses below them; the place callbacks chain outward, so the reader is handed a record built
 * from the root however deep the entry under test lies. Two thread-local values govern the
 * warnings: a probing depth that silences them, and a list of lines already written that the
 * outermost scope owns.
 */
#include "salvage.h"
#include "logger.h"

namespace ks {

namespace {
thread_local int salvageDepth = 0;
thread_local QStringList* loggedLines = nullptr;

void logOnce(const QString& line) {
  if (salvageDepth > 0) return;
  if (loggedLines) {
    if (loggedLines->contains(line)) return;
    loggedLines->append(line);
  }
  commonPrint().log(line, LogLevel::warning);
}

// Places `candidate` where the walk currently is and asks the strict reader.
using Place = std::function<Json(const Json&)>;

struct Walker {
  const std::function<bool(const Json&)>& accepts;
  QStringList dropped;

  // Returns the salvaged value, or a discarded marker (is_discarded()).
  Json salvage(const Json& value, const QString& path, const Place& place) {
    // An accepted subtree is kept whole after one read. A refused container is taken apart below,
    // while a refused scalar falls through to the end and is dropped.
    if (accepts(place(value))) return value;
    if (value.is_object()) {
      Json kept = Json::object();
      QStringList inner;
      // Sets earlier losses aside so that `dropped` gathers just this container's. The swap after
      // the loop reverses that and leaves them in `inner`, to be appended or discarded in favour
      // of the container's own path.
      std::swap(inner, dropped);
      for (auto it = value.begin(); it != value.end(); ++it) {
        const QString key = toQ(it.key());
        const QString sub = path.isEmpty() ? key : path + QLatin1Char('.') + key;
        Json got = salvage(it.value(), sub, [&](const Json& c) {
          Json probe = kept;
          probe[it.key()] = c;
          return place(probe);
        });
        if (!got.is_discarded()) kept[it.key()] = std::move(got);
      }
      std::swap(inner, dropped);
      // An emptied container counts as lost: its own path is reported, not its entries'.
      if (kept.empty() || !accepts(place(kept))) {
        dropped << path;
        return Json(Json::value_t::discarded);
      }
      dropped << inner;
      return kept;
    }
    if (value.is_array()) {
      Json kept = Json::array();
      QStringList inner;
      std::swap(inner, dropped);
      for (size_t i = 0; i < value.size(); ++i) {
        // The index is the one in the input, while the probe appends after the survivors: in
        // [1,"x",3] with "x" refused, 3 is tried at position 1 but its path is still [2].
        const QString sub = path + QStringLiteral("[%1]").arg(i);
        Json got = salvage(value[i], sub, [&](const Json& c) {
          Json probe = kept;
          probe.push_back(c);
          return place(probe);
        });
        if (!got.is_discarded()) kept.push_back(std::move(got));
      }
      std::swap(inner, dropped);
      if (kept.empty() || !accepts(place(kept))) {
        dropped << path;
        return Json(Json::value_t::discarded);
      }
      dropped << inner;
      return kept;
    }
    dropped << path;
    return Json(Json::value_t::discarded);
  }
};
}  // namespace

SalvageOutcome salvageJson(const Json& input, const std::function<bool(const Json&)>& accepts) {
  SalvageOutcome out;
  if (!input.is_object() && !input.is_array()) {
    out.object = input;
    return out;
  }
  Walker w{accepts, {}};
  const bool isObject = input.is_object();
  Json kept = isObject ? Json::object() : Json::array();
  if (isObject) {
    for (auto it = input.begin(); it != input.end(); ++it) {
      Json got = w.salvage(it.value(), toQ(it.key()), [&](const Json& c) {
        Json probe = kept;
        probe[it.key()] = c;
        return probe;
      });
      if (!got.is_discarded()) kept[it.key()] = std::move(got);
    }
  } else {
    for (size_t i = 0; i < input.size(); ++i) {
      Json got = w.salvage(input[i], QStringLiteral("[%1]").arg(i), [&](const Json& c) {
        Json probe = kept;
        probe.push_back(c);
        return probe;
      });
      if (!got.is_discarded()) kept.push_back(std::move(got));
    }
  }
  // The top level is not dropped when nothing survives: an empty object or array is returned, and
  // the caller's last read decides whether that will do.
  out.object = std::move(kept);
  out.dropped = std::move(w.dropped);
  return out;
}

namespace detail {
// A counter rather than a flag, because probing scopes can nest: an inner one ending must not
// bring the warnings back.
SalvageProbing::SalvageProbing() { ++salvageDepth; }
SalvageProbing::~SalvageProbing() { --salvageDepth; }
bool salvageProbing() { return salvageDepth > 0; }

// The scope that finds no list creates it and later deletes it; scopes nested inside share it and
// leave it alone.
SalvageScope::SalvageScope() : owner(loggedLines == nullptr) {
  if (owner) loggedLines = new QStringList;
}
SalvageScope::~SalvageScope() {
  if (owner) {
    delete loggedLines;
    loggedLines = nullptr;
  }
}

void logSalvage(const QString& label, const SalvageOutcome& outcome) {
  logOnce(QStringLiteral("Discarded damaged ") + label + QStringLiteral(" values ") +
          outcome.dropped.join(QStringLiteral(", ")) + QStringLiteral(": ") + outcome.error);
}
void logRestored(const QString& label, const QString& error) {
  logOnce(QStringLiteral("Discarded damaged ") + label + QStringLiteral(" and restored defaults: ") + error);
}
}  // namespace detail

}  // namespace ks
