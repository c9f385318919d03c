#pragma once
// The small list vocabulary the theme layer needs: list margins and the text roles of rows.
#include "tessel_ui/theme/text_style.h"

namespace tessel {

// Horizontal list margins: the page inset (groups from the view's edges) and the item inset
// (row content inside a row). Equal when both widths are equal.
struct ListInsets {
  double page = 16;
  double item = 16;
  bool operator==(const ListInsets&) const = default;
  // By the view's width: w > 402 → (20, 20); 400 ≤ w ≤ 402 → (20, 16); w < 400 → (16, 16).
  static ListInsets forWidth(double width) {
    if (width > 402) return {20, 20};
    if (width >= 400) return {20, 16};
    return {16, 16};
  }
};

enum class ListTextScale { regular, compact };

// The text styles of a list row's title, subtitle and section header at one scale.
struct ListTextRoles {
  AppTextStyle title, subtitle, header;
};
inline ListTextRoles rolesOf(ListTextScale s) {
  return s == ListTextScale::regular
             ? ListTextRoles{AppTextStyle::body, AppTextStyle::subheadline, AppTextStyle::headline}
             : ListTextRoles{AppTextStyle::subheadline, AppTextStyle::footnote, AppTextStyle::subheadline};
}

}  // namespace tessel
