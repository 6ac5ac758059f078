// The stand-ins of CL/pending_hooks.h: every one answers "not available".
#include "CL/pending_hooks.h"

bool CLtext_edit_open() { return false; }
int CLclose_text_edit() { return 0; }
int CLopen_text_edit(Drawing*, GraphicsStream*, Text_elem*, EGpoint) { return 0; }
