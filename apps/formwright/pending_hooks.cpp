// The stand-ins of pending_hooks.h: every one answers "not available".
#include "pending_hooks.h"

int dispatch_command(int, Drawing*, GraphicsStream*) { return FWnot_available; }
int set_mode(Drawing*, GraphicsStream*, int) { return 0; }
bool EItext_edit_open() { return false; }

int mouse_event(Drawing*, GraphicsStream*, int, int, int, int, int) { return 0; }

GraphicsStream* EIcreate_drawing_stream(void*) { return nullptr; }
int EIzoom_to_fit(Drawing*, GraphicsStream*) { return 0; }
int EIactual_size(Drawing*, GraphicsStream*) { return 0; }
int EIscroll_command(Drawing*, GraphicsStream*, int, int, int) { return 0; }

bool EIredraw_pending(Drawing*) { return false; }
int EIredraw_step(Drawing*, GraphicsStream*) { return 0; }

int CLauto_save(Drawing*, const char*) { return 0; }
int CLadd_recent_file(const char*) { return 0; }
int EIprint_drawing(Drawing*) { return 0; }
bool EIremote_links_exist() { return false; }
