// The command dispatcher: every menu item, accelerator, tool button and
// macro command arrives here as a command id. A command either acts at once
// and returns to Select mode, or becomes the current mode and installs its
// mouse handlers (CL/modes.h) until another command replaces it.
//
// Sections:
//   ids            the command ids the dispatcher itself names
//   dispatching    dispatch_command, set_mode, select_prompt
//   selections     run_on_selection, finish_pending (pre-selection)
//   the menus      update_menu, the accelerator table, the help-line texts
//   the host       the dialogs the host shows for commands
#pragma once

#include <string>
#include <vector>

struct Drawing;
struct GraphicsStream;

// ---------------------------------------------------------------------------
// Ids.

enum : int {
  // File (the desktop shell answers these itself).
  CLcmd_new = 101,
  CLcmd_open = 102,
  CLcmd_save = 103,
  CLcmd_save_as = 104,
  CLcmd_exit = 112,
  CLcmd_debug_panel = 113,
  // Edit.
  CLcmd_select = 201,
  CLcmd_select_all = 202,
  CLcmd_undo = 203,
  CLcmd_delete = 204,
  CLcmd_cut = 205,
  CLcmd_copy = 206,
  CLcmd_paste = 207,
  CLcmd_paste_link = 208,
  CLcmd_merge_points = 211,
  CLcmd_unfreeze_all = 216,
  CLcmd_freeze_selected = 217,
  CLcmd_unfreeze_selected = 218,
  CLcmd_freeze_unselected = 219,
  // Construct and constrain.
  CLcmd_cline_two_points = 306,
  CLcmd_fix = 309,
  CLcmd_tangent = 310,
  CLcmd_go_through = 311,
  CLcmd_parallel = 312,
  CLcmd_perpendicular = 313,
  // Draw.
  CLcmd_lines = 401,
  CLcmd_point = 404,
  CLcmd_equation = 406,
  CLcmd_ocircle_3pt = 416,
  CLcmd_ocircle_diameter = 417,
  CLcmd_ocircle_centre = 418,
  CLcmd_ccircle_3pt = 419,
  CLcmd_ccircle_diameter = 420,
  CLcmd_ccircle_centre = 421,
  CLcmd_oarc_3pt = 422,
  CLcmd_oarc_centre = 423,
  // Dimension.
  CLcmd_dim_horizontal = 501,
  CLcmd_dim_vertical = 502,
  CLcmd_dim_point_to_point = 503,
  CLcmd_dim_angle = 504,
  CLcmd_dim_diameter = 505,
  CLcmd_dim_radius = 506,
  // View and settings.
  CLcmd_zoom_window = 601,
  CLcmd_move_to_layer = 611,
  CLcmd_redraw = 612,
  CLcmd_variables = 814,
  CLcmd_calculate = 815,  // solve now
  CLcmd_recalc = 816,
  CLcmd_equations = 323,
  CLcmd_animate = 954,
  CLcmd_edit_submode = 12200,
};

// What a command returns besides 0 and -1: the command does not exist yet
// (the shell then shows message 40).
enum : int { CLnot_available = -2 };

// The prompts of Select mode.
enum : int {
  CLprompt_select_pending = 1019,  // a selection command waits for its selection
  CLprompt_select = 1020,
};

// ---------------------------------------------------------------------------
// Dispatching.

// Runs command `id` on the drawing shown in `gs`: 0 or -1 (-1 for commands
// that complete at once, refused and abandoned ones); CLnot_available for a
// command that does not exist yet, and for an unknown id that no macro is
// bound to.
int dispatch_command(int id, Drawing* d, GraphicsStream* gs);
// Leaves the current mode (closing a text edit, running the end-of-mode
// list, resetting the mouse state and the mode stack) and makes `id`
// current; 201 also installs Select mode with prompt 1020. 1 done, 0 when a
// text edit could not be closed (the command is to be abandoned).
int set_mode(Drawing* d, GraphicsStream* gs, int id);
// Installs the Select-mode handlers and shows prompt `prompt_id`.
void select_prompt(Drawing* d, GraphicsStream* gs, int prompt_id);
// The command id in force (201 when nothing else runs, 0 between modes).
int CLcurrent_command();

// ---------------------------------------------------------------------------
// Selections.

// A command that works on the selection: 1 done, 0 refused or failed,
// CLnot_available.
using CLselection_handler = int (*)(Drawing* d, GraphicsStream* gs);
// Runs the handler on the selection, or with `PreSelect` on, the selection
// needed and empty, remembers it as pending and enters Select mode with
// prompt 1019. Returns the handler's code, 0 when deferred.
int run_on_selection(Drawing* d, GraphicsStream* gs, int needs_selection, int clear_popups, int clear_pending,
                     int command_id, CLselection_handler handler, int enter_mode, int back_to_select);
// Runs the pending selection command (a double click or Enter in Select
// mode). 1 when one was pending.
int finish_pending(Drawing* d, GraphicsStream* gs);
// The id of the pending selection command, 0 when none.
int CLpending_command();
void CLclear_pending();

// A command is about to change the drawing: the previous command's undo
// chain gives way to a new one, so that Undo takes back this command only.
// Called after the command's own checks, so that a refused command leaves
// the chain that Undo would undo.
void CLrestart_undo();

// ---------------------------------------------------------------------------
// The menus.

// One menu item as update_menu leaves it.
struct CLmenu_item_state {
  int id = 0;
  bool enabled = true;
  bool checked = false;
  std::string text;  // empty: the item keeps its own text
};
// Greys, checks and renames the items of popup `popup` (0 File .. 8 debug)
// before it opens; `items` holds the popup's command ids in, their states out.
void update_menu(Drawing* d, int popup, std::vector<CLmenu_item_state>* items);

// An accelerator of the key table: a key and its modifiers, the command.
struct CLaccelerator {
  // The key's name: "Z", "Del", "F2", "Up", ".". A letter alone in capitals
  // is the letter with Shift, in lower case without.
  const char* key;
  int modifiers;    // CLkey_ bits
  int command;
};
enum : int { CLkey_shift = 1, CLkey_control = 2, CLkey_alt = 4 };
const std::vector<CLaccelerator>& CLaccelerators();

// The prompt-line help of command `id` (string 12000 + id), "" when none.
const char* CLhelp_text(int id);

// ---------------------------------------------------------------------------
// The host: dialogs of commands are windows, so the desktop shows them.

// Shows the dialog of command `id`: 1 shown, 0 cancelled, CLnot_available
// when the host has none for it.
using CLdialog_runner = int (*)(int id, Drawing* d, GraphicsStream* gs);
void CLset_dialog_runner(CLdialog_runner runner);

// A layer changed the drawing's geometry outside a command (an in-place
// edit, a link): the picking structures are built again before the next
// pick.
void CLdrawing_changed();

// The drawing is about to be saved or freed: the picking structures (its
// point tree among them) and the selection layer's references go.
void CLforget_drawing(Drawing* d);

// Tests: the dispatcher's and Select mode's state back to start-up.
void CLreset_commands();
