#pragma once
// A folder above the surfaces.
#include "tessel_ui/surfaces/glass.h"
