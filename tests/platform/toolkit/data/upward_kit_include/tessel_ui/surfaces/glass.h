#pragma once
// A surface that reaches up into the shell.
#include "tessel_ui/shell/route.h"
#include "tessel_ui/theme/scheme.h"
