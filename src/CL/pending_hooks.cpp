// The stand-ins of CL/pending_hooks.h: every one answers "not available".
#include "CL/pending_hooks.h"

bool EItext_edit_open() { return false; }
int EIclose_text_edit() { return 0; }
int EIopen_text_edit(Drawing*, GraphicsStream*, Text_elem*, EGpoint) { return 0; }
int EIedit_box_command(int) { return 0; }
