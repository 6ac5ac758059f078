// Calls of the desktop shell into layers that are not built yet. Each
// answers "not available" (0 or false, never success) until its layer
// exists; the layer then declares the real function in its own header and
// this stand-in (declaration and definition) is deleted.
#pragma once

struct Drawing;
struct GraphicsStream;

// --- Files, printing, links ---------------------------------------------------------

// The path joins the recent-file list. 1 done, 0 not available.
int CLadd_recent_file(const char* path);
// Prints the drawing without the Print dialog. 1 printed, 0 not available.
int EIprint_drawing(Drawing* drawing);
// Links with other programs are open.
bool EIremote_links_exist();
