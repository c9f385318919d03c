#pragma once
// Finders over the mounted element tree.
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/widgets/element.h"
#include <QString>
#include <functional>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace tk::test {

class Tester;

// Finds elements in the mounted tree.
struct Finder {
  std::function<std::vector<Element*>(Element* root)> find;
  QString description;
  std::vector<Element*> evaluate(Tester& t) const;
};

// Elements whose view has exactly this type.
Finder byType(std::type_index t, QString name);
template <class V>
Finder byType() { return byType(typeid(V), typeid(V).name()); }

template <class S>
Finder byState() {
  return {[](Element* root) {
            std::vector<Element*> out;
            std::function<void(Element*)> w = [&](Element* e) {
              if (auto* se = dynamic_cast<StatefulElement*>(e))
                if (dynamic_cast<S*>(se->state())) out.push_back(e);
              e->visitChildren(w);
            };
            w(root);
            return out;
          },
          "state"};
}

// Elements whose view has an equal key, whose text (or part of it) matches, or whose semantics
// label matches.
Finder byKey(KeyPtr k);
Finder byText(const QString& text, bool substring = false);
Finder bySemanticsLabel(const QString& label);

// Elements the predicate accepts, and matches below or above those of another finder.
Finder byPredicate(std::function<bool(Element*)> p, QString description = "predicate");
Finder descendant(Finder of, Finder matching);
Finder ancestor(Finder of, Finder matching);

}  // namespace tk::test
