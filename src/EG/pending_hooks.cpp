// The stand-ins of EG/pending_hooks.h: every one answers "not available".
#include "EG/pending_hooks.h"

// --- The window layout and the cached picture -----------------------------------

int EGview_changed(GraphicsStream*) { return 0; }
int EGshift_rulers(GraphicsStream*, int, int) { return 0; }
int EGhas_cached_picture(GraphicsStream*) { return 0; }
int EGdiscard_cached_picture(GraphicsStream*) { return 0; }
