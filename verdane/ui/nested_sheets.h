#pragma once
// The nested sheets live with the widgets, whose rows open them.
#include "verdane/widgets/nested_sheets.h"
