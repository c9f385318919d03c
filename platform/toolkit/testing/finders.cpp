/*
 * Searches the mounted element tree for tests. A finder pairs a search function with a
 * description, and nothing is searched until that function is given a root, so the same finder can
 * be evaluated again after the tree has changed. Most finders here share one depth-first walk,
 * while descendant() and ancestor() combine the results of two others. The results are unowned
 * pointers into the live tree.
 */
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include <QString>
#include <algorithm>
#include <functional>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace tk::test {

// The root is tested too, and a parent is listed before its children. A null root gives an empty
// list. The walker refers to itself by reference, which works because it is used only during this
// call.
static std::vector<Element*> collect(Element* root, const std::function<bool(Element*)>& p) {
  std::vector<Element*> out;
  std::function<void(Element*)> w = [&](Element* e) {
    if (p(e)) out.push_back(e);
    e->visitChildren(w);
  };
  if (root) w(root);
  return out;
}

std::vector<Element*> Finder::evaluate(Tester& t) const { return find(t.binding().rootElement()); }
Finder byType(std::type_index t, QString name) {
  return {[t](Element* r) { return collect(r, [t](Element* e) { return std::type_index(typeid(e->view())) == t; }); },
          "type " + name};
}

Finder byKey(KeyPtr k) {
  return {[k](Element* r) { return collect(r, [k](Element* e) { return keysEqual(e->view().key, k); }); }, "key"};
}

Finder byText(const QString& text, bool substring) {
  return {[text, substring](Element* r) {
            return collect(r, [&](Element* e) {
              if (auto* rt = dynamic_cast<const RichText*>(&e->view())) {
                QString s = rt->text.toPlainText();
                return substring ? s.contains(text) : s == text;
              }
              return false;
            });
          },
          "text \"" + text + "\""};
}

Finder bySemanticsLabel(const QString& label) {
  return {[label](Element* r) {
            return collect(r, [&](Element* e) {
              auto* s = dynamic_cast<const Semantics*>(&e->view());
              return s && s->config.label == label;
            });
          },
          "semantics label \"" + label + "\""};
}

Finder byPredicate(std::function<bool(Element*)> p, QString d) {
  return {[p](Element* r) { return collect(r, p); }, d};
}

// Runs the second finder from each element of the first and leaves out that element itself. If A
// contains B and both are starting points, an X inside B is found twice but listed once.
Finder descendant(Finder of, Finder matching) {
  return {[of, matching](Element* r) {
            std::vector<Element*> out;
            for (Element* a : of.find(r))
              for (Element* m : matching.find(a))
                if (m != a && std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
            return out;
          },
          matching.description + " below " + of.description};
}

// Climbs the parent links from each found element, so nearer ancestors come first. Only elements
// that the second finder reports from the same root count, and an ancestor shared by two elements
// is listed once.
Finder ancestor(Finder of, Finder matching) {
  return {[of, matching](Element* r) {
            std::vector<Element*> out;
            auto all = matching.find(r);
            for (Element* d : of.find(r))
              for (Element* p = d->parent(); p; p = p->parent())
                if (std::find(all.begin(), all.end(), p) != all.end() && std::find(out.begin(), out.end(), p) == out.end())
                  out.push_back(p);
            return out;
          },
          matching.description + " above " + of.description};
}

}  // namespace tk::test
