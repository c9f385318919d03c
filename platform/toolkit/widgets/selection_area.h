#pragma once
// A region in which a drag selects text across the selectable paragraphs inside it.
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/selection_container.h"
#include <functional>
#include <memory>
#include <utility>

namespace tk {

class FocusNode;
class PanGestureRecognizer;

// A drag from one point to another selects the text of every `SelectableText` between them in
// reading order; a press clears the selection; Ctrl+C copies it (one paragraph a line), Ctrl+A
// selects everything.
class SelectionArea : public StatefulView {
 public:
  explicit SelectionArea(ViewPtr child) : child(std::move(child)) {}
  ViewPtr child;
  FocusNode* focusNode = nullptr;  // owned by the caller; null: the area owns one
  std::function<void(const QString&)> onSelectionChanged;
  std::unique_ptr<StateBase> createState() const override;
};

// The selection of one area: the registrar of its selectables and the drag that selects. Owns both.
class SelectionAreaState : public State<SelectionArea> {
 public:
  SelectionAreaState();
  ~SelectionAreaState() override;
  void initState() override;
  void dispose() override;
  ViewPtr build(BuildContext& ctx) override;
  QString selectedText() const { return registrar_.selectedText(); }
  void selectAll();
  void clear();
  // Puts the selected text on the clipboard; false when nothing is selected.
  bool copy();
  SelectionRegistrar& registrar() { return registrar_; }

 private:
  void changed();
  SelectionRegistrar registrar_;
  FocusNode* node();
  std::unique_ptr<PanGestureRecognizer> drag_;
  std::unique_ptr<FocusNode> ownNode_;
  Offset start_;
};

}  // namespace tk
