#pragma once
// The grammars, one per language file.
#include "scrivane/highlight/tokens.h"

namespace scrivane::highlight::detail {

const Grammar& yamlGrammar();
const Grammar& jsonGrammar();
const Grammar& iniGrammar();
const Grammar& xmlGrammar();
const Grammar& javascriptGrammar();

}  // namespace scrivane::highlight::detail
