// Calls of the desktop shell into layers that are not built yet. Each
// answers "not available" (0 or false, never success) until its layer
// exists; the layer then declares the real function in its own header and
// this stand-in (declaration and definition) is deleted.
#pragma once

struct Drawing;
struct GraphicsStream;

// --- Commands and modes --------------------------------------------------------

// Runs command `id`. 0 or -1 when run; FWnot_available when the command
// does not exist yet (the shell then shows message 40).
enum : int { FWnot_available = -2 };
int dispatch_command(int id, Drawing* drawing, GraphicsStream* stream);
// Leaves the current mode and makes `id` current (201: Select mode, with its
// prompt). 1 done, 0 not available.
int set_mode(Drawing* drawing, GraphicsStream* stream, int id);
// A text is being edited in place. False while no editor exists.
bool EItext_edit_open();

// --- Mouse and keys in the drawing window ----------------------------------------

// A mouse event (kind: 1 press, 2 release, 3 double click, 4 move; button 1
// left, 2 right) at a device point. 1 handled, 0 not available.
int mouse_event(Drawing* drawing, GraphicsStream* stream, int kind, int button, int x, int y, int modifiers);

// --- The view -------------------------------------------------------------------

// The drawing window's graphics stream, made once the window exists.
GraphicsStream* EIcreate_drawing_stream(void* window);
// Zoom to fit; 1 done, 0 not possible or not available.
int EIzoom_to_fit(Drawing* drawing, GraphicsStream* stream);
// Actual size, centred on the origin. 1 done, 0 not available.
int EIactual_size(Drawing* drawing, GraphicsStream* stream);
// A scroll-bar request (bar 0 horizontal, 1 vertical; request and thumb as
// the bars report them). 1 done, 0 not available.
int EIscroll_command(Drawing* drawing, GraphicsStream* stream, int bar, int request, int thumb);

// --- Redraw -----------------------------------------------------------------------

// A redraw of changed elements is waiting.
bool EIredraw_pending(Drawing* drawing);
// One step of the resumable redraw. 1 done, 0 not available.
int EIredraw_step(Drawing* drawing, GraphicsStream* stream);

// --- Files, printing, links ---------------------------------------------------------

// The drawing is saved to its auto-save file. 1 saved, 0 not available.
int CLauto_save(Drawing* drawing, const char* path);
// The path joins the recent-file list. 1 done, 0 not available.
int CLadd_recent_file(const char* path);
// Prints the drawing without the Print dialog. 1 printed, 0 not available.
int EIprint_drawing(Drawing* drawing);
// Links with other programs are open.
bool EIremote_links_exist();
