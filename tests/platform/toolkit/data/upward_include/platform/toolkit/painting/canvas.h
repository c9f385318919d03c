#pragma once
// A painting header that reaches up into the widgets: the layering check must reject it.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
