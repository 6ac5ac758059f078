// The stand-ins of pending_hooks.h: every one answers "not available".
#include "pending_hooks.h"

int CLadd_recent_file(const char*) { return 0; }
int EIprint_drawing(Drawing*) { return 0; }
bool EIremote_links_exist() { return false; }
