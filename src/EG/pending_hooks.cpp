// The stand-ins of EG/pending_hooks.h: every one answers "not available".
#include "EG/pending_hooks.h"

// --- Fonts --------------------------------------------------------------------

int EGrealize_fonts(Drawing*, GraphicsStream*) { return 0; }
int EGselect_text_font(GraphicsStream*, Text_elem*) { return 0; }
int EGtext_extent(Text_elem*, const char*, int*, int*) { return 0; }

// --- The window layout and the cached picture -----------------------------------

int EGview_changed(GraphicsStream*) { return 0; }
int EGshift_rulers(GraphicsStream*, int, int) { return 0; }
int EGhas_cached_picture(GraphicsStream*) { return 0; }
int EGdiscard_cached_picture(GraphicsStream*) { return 0; }
int EGrecompute_text_boxes(Drawing*, GraphicsStream*) { return 0; }

// --- Dimension graphics -----------------------------------------------------------

int dim_draw(Drawing*, GraphicsStream*, int, Dimension*) { return 0; }
