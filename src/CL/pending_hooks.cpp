// The stand-ins of CL/pending_hooks.h: every one answers "not available".
#include "CL/pending_hooks.h"

Equation* CLnew_equation_below(Drawing*, GraphicsStream*, Equation*) { return nullptr; }
int CLequation_edit_ended(Drawing*, Equation*) { return 0; }
