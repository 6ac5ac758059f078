// The dispatcher: its guards, the table of command ids, set_mode and the
// selection-command runner with its pre-selection variant, the toggles and
// the menu states.
//
// A command whose work lives in a part of the program not built yet
// answers CLnot_available, and the shell shows message 40.
#include <cerrno>

#include "CC/MACRO/ml.h"
#include "CL/commands.h"
#include "CL/constraint_commands.h"
#include "CL/create.h"
#include "CL/delete_command.h"
#include "CL/dimcmd.h"
#include "CL/dialogs/equations_dialog.h"
#include "CL/equation_commands.h"
#include "CL/freeze_commands.h"
#include "CL/modes.h"
#include "CL/text_editor.h"
#include "CL/pick.h"
#include "CL/select.h"
#include "CL/snap.h"
#include "CL/solve_commands.h"
#include "CL/step.h"
#include "CL/text_commands.h"
#include "DB/CONSTRNT/constraints.h"
#include "DB/DIM/dim.h"
#include "DB/DRAWING/drawing.h"
#include "DB/DRAWING/settings.h"
#include "DB/SOLVE/freeze.h"
#include "DB/delete.h"
#include "DB/gate.h"
#include "DB/undo.h"
#include "EG/gstream.h"
#include "EG/prims.h"
#include "EG/render.h"
#include "EI/config.h"
#include "EI/ei.h"
#include "EI/shell.h"
#include "EI/message_ids.h"

namespace {


// Texts of the dispatcher.
enum : int {
  kOut_of_memory = 30137,
  kSubstitution_off = 30138,
  kSubstitution_on = 30139,
  kSubsets_off = 30140,
  kSubsets_on = 30141,
  kDraw_during_solve = 30142,
  kSuppress_draw_during_solve = 30143,
};

struct Pending {
  int id = 0;
  CLselection_handler handler = nullptr;
  int enter_mode = 0;
  int back_to_select = 0;
};
Pending g_pending;
CLdialog_runner g_dialog = nullptr;
// A mode change was refused because a text edit stayed open: the command in
// progress is dropped.
bool g_abandon = false;
// Flags of the debug menu that have no home in the database yet.
bool g_solver_subsets = true;
bool g_suppress_draw_in_solve = false;
bool g_debug_output = false;
bool g_debug_sound = false;

// --- kinds of commands ------------------------------------------------------------------

// View commands and toggles change no geometry: the pick index stays.
bool keeps_geometry(int id) {
  switch (id) {
    case 201:
    case 601: case 602: case 603: case 604: case 605: case 612: case 613:
    case 317: case 321: case 607: case 621: case 622: case 623: case 624: case 625:
    case 1000: case 1054: case 1055:
    case 941: case 942: case 945: case 947: case 950: case 951: case 952: case 953: case 955:
    case 958: case 959: case 960:
    case 1001: case 1005: case 1006: case 1007: case 1008: case 1009: case 1010: case 1011: case 1012: case 1013:
    case 1021: case 1025: case 1026: case 1027: case 1028: case 1029: case 1030: case 1031: case 1032: case 1033:
      return true;
    default:
      return false;
  }
}

// Back to Select mode with prompt 1020.
void select_afterwards(Drawing* d, GraphicsStream* gs) { set_mode(d, gs, CLcmd_select); }

// An immediate command: set_mode(id), the action, Select afterwards.
template <class Action>
int immediate(Drawing* d, GraphicsStream* gs, int id, Action action) {
  if (!set_mode(d, gs, id)) return -1;
  action();
  select_afterwards(d, gs);
  return -1;
}

int dialog(int id, Drawing* d, GraphicsStream* gs) {
  if (!g_dialog) return CLnot_available;
  return g_dialog(id, d, gs);
}

// A dialog that works on the drawing as it stands: Select mode first.
int dialog_select_first(int id, Drawing* d, GraphicsStream* gs) {
  if (!g_dialog) return CLnot_available;
  if (!set_mode(d, gs, CLcmd_select)) return -1;
  int r = g_dialog(id, d, gs);
  return r == CLnot_available ? r : -1;
}

void redraw_all(GraphicsStream* gs) {
  if (gs) gs_invalidate(gs, nullptr);
}

// --- toggles ---------------------------------------------------------------------------------

void flip(int32_t* flag) {
  *flag = !*flag;
}

int toggle(int id, Drawing* d, GraphicsStream* gs) {
  Drawing_settings& s = d->settings;
  switch (id) {
    case 317: flip(&s.auto_create_clines); break;
    case 321: EGset_suppress_draw((CLmouse_modifiers() & CLmod_shift) != 0); return -1;
    case 607:
      d->visibility.grelem_vis ^= 1u;  // construction elements
      redraw_all(gs);
      break;
    case 621: flip(&s.hilight_cpts); redraw_all(gs); break;
    case 622: flip(&s.cursor_feedback_on); break;
    case 623:
      flip(&s.hilight_celems);
      s.snap_to_invisible = s.hilight_celems;
      redraw_all(gs);
      break;
    case 624: flip(&s.guidelines_on); break;
    case 1000: s.lock_on = !s.lock_on; break;
    case 1054: flip(&s.snap_enabled); break;
    case 1055: flip(&s.grid_enabled); redraw_all(gs); break;
    case 941: g_debug_output = !g_debug_output; return -1;
    case 942: g_debug_sound = !g_debug_sound; return -1;
    case 951: DBset_substitution_enabled(!DBsubstitution_enabled()); return -1;
    case 952: g_solver_subsets = !g_solver_subsets; return -1;
    case 953: g_suppress_draw_in_solve = !g_suppress_draw_in_solve; return -1;
    case 955: DBset_implicit_constraints(!DBimplicit_constraints()); return -1;
    default: return CLnot_available;
  }
  s.modified = 1;
  return -1;
}

// --- view commands ------------------------------------------------------------------------

EGzoom_window g_zoom_window;

void zoom_window_press(Drawing* d, GraphicsStream* gs, EGpoint, EGpoint pt) {
  if (zoom_window_click(&g_zoom_window, d, gs, pt)) {
    g_zoom_window = EGzoom_window{};
    pop_mode(d, gs);
    if (CLcurrent_command() == CLcmd_select || CLcurrent_command() == 0) select_prompt(d, gs, CLprompt_select);
  }
}

void zoom_window_feedback(Drawing*, GraphicsStream* gs, int, EGpoint, int draw, EGpoint new_pt) {
  // The zoom window draws and erases its own band.
  if (draw) zoom_window_track(&g_zoom_window, gs, new_pt);
}

void zoom_window_end(Drawing*, GraphicsStream* gs) {
  if (g_zoom_window.active) zoom_window_cancel(&g_zoom_window, gs);
  g_zoom_window = EGzoom_window{};
}

int view(int id, Drawing* d, GraphicsStream* gs) {
  if (!gs || !gs->mapped) return -1;
  switch (id) {
    case 601:
      push_mode(d, gs);
      CLsnap_reset();
      CLset_end_of_mode(zoom_window_end);
      CLset_button_down(zoom_window_press);
      CLset_direct_feedback(zoom_window_feedback);
      zoom_window_begin(&g_zoom_window, gs);
      return 0;
    case 602: zoom_by_factor(d, gs, 2.0); break;
    case 603: zoom_previous(d, gs); break;
    case 604: zoom_actual_size(d, gs); break;
    case 605: zoom_whole_drawing(d, gs); break;
    case 613: zoom_to_fit(d, gs); break;
    case 612: redraw_all(gs); break;
    default: return CLnot_available;
  }
  return -1;
}

// --- selection commands -------------------------------------------------------------------

int fix_handler(Drawing* d, GraphicsStream*) { return CLfix_command(d); }
int merge_handler(Drawing* d, GraphicsStream*) { return CLmerge_points_command(d); }
int constraint_handler_for(int id, Drawing* d) { return CLconstraint_command(d, id); }
int tangent_handler(Drawing* d, GraphicsStream*) { return constraint_handler_for(CLcmd_tangent, d); }
int go_through_handler(Drawing* d, GraphicsStream*) { return constraint_handler_for(CLcmd_go_through, d); }
int parallel_handler(Drawing* d, GraphicsStream*) { return constraint_handler_for(CLcmd_parallel, d); }
int perpendicular_handler(Drawing* d, GraphicsStream*) { return constraint_handler_for(CLcmd_perpendicular, d); }
// Delete: what the selection layer and the picking structures hold of the
// deleted records goes with them.
int delete_handler(Drawing* d, GraphicsStream* gs) {
  int r;
  {
    EIwait_scope wait;
    r = CLdelete_command(d);
  }
  CLreset_select();
  CLdrawing_changed();
  redraw_all(gs);
  return r;
}
// Move to Layer: the host's dialog chooses the layer and applies it.
int move_to_layer_handler(Drawing* d, GraphicsStream* gs) {
  if (!g_dialog) return CLnot_available;
  int r = g_dialog(611, d, gs);
  if (r == CLnot_available) return r;
  CLreset_select();
  redraw_all(gs);
  return r;
}

// The edit keys go to an edit box that has the focus.
bool edit_box_takes(int id) { return editor_command(id) != 0; }

int selection_command(int id, Drawing* d, GraphicsStream* gs) {
  const int pre = EIsettings_in_use().pre_select;
  switch (id) {
    case 204: {
      if (edit_box_takes(id)) return -1;
      int r = run_on_selection(d, gs, 1, 0, 1, id, delete_handler, 1, 1);
      return r == CLnot_available ? r : (CLpending_command() == id ? 0 : -1);
    }
    case 611: {
      int r = run_on_selection(d, gs, 1, 0, 0, id, move_to_layer_handler, 0, 0);
      return r == CLnot_available ? r : (CLpending_command() == id ? 0 : -1);
    }
    case 205:
      if (edit_box_takes(id)) return -1;
      return run_on_selection(d, gs, 1, 0, 1, id, nullptr, 1, 1);
    case 206:
      if (edit_box_takes(id)) return -1;
      return run_on_selection(d, gs, 1, 0, 0, id, nullptr, 1, 1);
    case 207:
      if (edit_box_takes(id)) return -1;
      return run_on_selection(d, gs, 0, 0, 0, id, nullptr, 1, 1);
    case 211: {
      int r = run_on_selection(d, gs, 1, 0, 0, id, merge_handler, 0, 1);
      return r == CLnot_available ? r : (pre ? 0 : -1);
    }
    case 309: return run_on_selection(d, gs, 1, 0, 0, id, fix_handler, 0, 1) == CLnot_available ? CLnot_available : -1;
    case 310:
    case 311:
    case 312:
    case 313: {
      CLselection_handler h = id == 310 ? tangent_handler : id == 311 ? go_through_handler
                            : id == 312 ? parallel_handler : perpendicular_handler;
      int r = run_on_selection(d, gs, 1, 0, 0, id, h, 0, 1);
      return r == DBconstraint_not_available || r == CLnot_available ? CLnot_available : -1;
    }
    default:
      // Transforms, fillets, regions, layers, blocks: with their parts.
      return run_on_selection(d, gs, 1, 0, 0, id, nullptr, 0, 0);
  }
}

// --- dimensions ------------------------------------------------------------------------------

// The one selected dimension (itself, or through its selected text); none
// when no dimension or more than one is selected.
Dimension* only_selected_dimension(Drawing* d) {
  Dimension* only = nullptr;
  for (Genobj* g : CLselection(d)) {
    Dimension* dim = DBis_dim(g->type) ? static_cast<Dimension*>(g)
                     : g->type == DBdim_text ? static_cast<Dim_text*>(g)->dimension
                                             : nullptr;
    if (!dim || dim == only) continue;
    if (only) return nullptr;
    only = dim;
  }
  return only;
}

// 509, 510: the selected dimension's value one step up or down, and a solve.
// A dimension whose value may not be set (reference, labeled, frozen) is
// left alone. With Shift the new picture is drawn over the old one.
int increment_command(int id, Drawing* d, GraphicsStream* gs) {
  Dimension* dim = only_selected_dimension(d);
  if (!dim) {
    EIbeep();
    return -1;
  }
  CLrestart_undo();
  const int code = DBincrement_dimension(dim, id == DBcmd_decrement_dimension ? -1 : +1, d);
  if (code != DBsolved) EIbeep();
  CLdrawing_changed();
  if (gs && gs->window) {
    if (CLmouse_modifiers() & CLmod_shift)
      gs->window->invalidate(nullptr, false);
    else
      gs_invalidate(gs, nullptr);
  }
  return -1;
}

// 812: the selected dimension between reference and constraining (with none
// selected, only the default for new dimensions).
int toggle_ref_command(Drawing* d, GraphicsStream* gs) {
  CLrestart_undo();
  if (DBtoggle_ref(d)) {
    DBset_modified(d, 1);
    redraw_all(gs);
  }
  return -1;
}

// --- undo ------------------------------------------------------------------------------------

int undo_command(Drawing* d, GraphicsStream* gs) {
  if (edit_box_takes(CLcmd_undo)) return -1;
  int current = CLcurrent_command();
  if (current == 0 || current == CLcmd_undo) current = CLcmd_select;
  // The mode is left first so that it restarts cleanly on what the undo
  // leaves.
  if (!set_mode(d, gs, current)) return -1;
  DBundo(d);
  CLpick_index_drop();
  redraw_all(gs);
  int r = dispatch_command(current, d, gs);
  return r == CLnot_available ? -1 : r;
}

// --- the table -------------------------------------------------------------------------------

int run(int id, Drawing* d, GraphicsStream* gs) {
  switch (id) {
    // Modes.
    case CLcmd_select:
      if (!set_mode(d, gs, CLcmd_select)) return -1;
      return 0;
    // Edit and freeze.
    case CLcmd_select_all:
      return immediate(d, gs, id, [&] {
        select_all(d);
        CLshow_selection_changes(d, gs);
      });
    case CLcmd_undo: return undo_command(d, gs);
    case 204: case 205: case 206: case 207: case 211:
    case 251: case 252: case 253: case 254: case 255: case 256: case 257:
    case 309: case 310: case 311: case 312: case 313:
    case 407: case 408: case 410: case 411: case 558: case 559:
    case 611: case 616: case 617: case 753: case 756:
      return selection_command(id, d, gs);
    case CLcmd_paste_link:
      return edit_box_takes(id) ? -1 : CLnot_available;
    case 216: case 217: case 218: case 219:
      return immediate(d, gs, id, [&] {
        CLfreeze_command(d, id);
        redraw_all(gs);
      });
    // Dialogs.
    case 314: case 320: case 323: case CLcmd_variables: case 801:
      return dialog_select_first(id, d, gs);
    case 609: case 610: case 618: case 803: case 804: case 805: case 806: case 808: case 809: case 810:
    case 819: case 820: case 853:
    case 701: case 708: case 709: case 711:
      return dialog(id, d, gs);
    // Text styles.
    case 702: case 703: case 704: case 705: case 706: case 710: case 712:
      return CLtext_command(id, d, gs);
    // Dimension values.
    case DBcmd_increment_dimension: case DBcmd_decrement_dimension:
      return increment_command(id, d, gs);
    case 812: return toggle_ref_command(d, gs);
    case CLcmd_recalc:
      if (!set_mode(d, gs, CLcmd_select)) return -1;
      CLrecalc_command(d, false);
      redraw_all(gs);
      return -1;
    case CLcmd_calculate:
      CLcalculate_command(d);
      redraw_all(gs);
      return -1;
    // Drawing with the mouse.
    case 306: case 401: case 416: case 417: case 418: case 419: case 420: case 421: case 422: case 423:
      return CLcreate_command(id, d, gs);
    // View.
    case 601: case 602: case 603: case 604: case 605: case 612: case 613:
      return view(id, d, gs);
    // Toggles.
    case 317: case 321: case 607: case 621: case 622: case 623: case 624:
    case 1000: case 1054: case 1055:
    case 941: case 942: case 951: case 952: case 953: case 955:
      return toggle(id, d, gs);
    // Help.
    case EIhelp_using:
    case EIhelp_contents: return EIhelp(id) ? 0 : -1;
    // The debug menu.
    case 946: MLrun_text("boxes(5)\n\n\n"); return -1;
    case 945: case 947: case 950: return -1;
    case 958: case 959: case 960: EIbeep(); return -1;
    // Dimension, point and equation modes.
    case CLcmd_point: return CLpoint_command(d, gs);
    case CLcmd_equation: return CLequation_command(d, gs);
    case CLcmd_animate:
      return immediate(d, gs, id, [&] { CLanimate_command(d, gs); });
    case 501: case 502: case 503: case 504: case 505: case 506:
      return CLdimension_command(id, d, gs);
    // Snap keys and palette buttons.
    case 1001: case 1005: case 1006: case 1007: case 1008: case 1009: case 1010: case 1011: case 1012: case 1013:
    case 1021: case 1025: case 1026: case 1027: case 1028: case 1029: case 1030: case 1031: case 1032: case 1033:
      return CLsnap_command(id, d, gs);
    default: break;
  }
  // A macro bound to the id runs; otherwise the command does not exist yet.
  if (MLrun_extension(id)) return -1;
  return CLnot_available;
}

// Commands that change the drawing as soon as they run (a solve moves the
// parameters) and start no undo chain of their own. The other commands
// start theirs where they change something: selection commands and dialogs
// after their checks, modes at the click, drags at the release; Select,
// Undo, the view commands and the toggles change nothing that undo keeps.
bool changes_at_once(int id) { return id == CLcmd_calculate || id == CLcmd_recalc; }

// What the dispatcher does between its guards.
int guarded(int id, Drawing* d, GraphicsStream* gs) {
  if (!DBcommand_allowed(id)) return -1;
  // Recording goes on again; for a command that changes the drawing at once
  // in a chain of its own, never in the one of the command before.
  if (changes_at_once(id)) DBend_undo();
  DBbegin_undo();  // stays off with the no-undo option
  const bool geometry = !keeps_geometry(id);
  if (geometry) CLpick_index_free(d);
  int r = run(id, d, gs);
  if (geometry) CLpick_index_drop();
  return r;
}

}  // namespace

// --- dispatching ------------------------------------------------------------------------------

int CLcurrent_command() { return EGcommand_id(); }

int dispatch_command(int id, Drawing* d, GraphicsStream* gs) {
  if (!FW_ASSERT(d != nullptr)) return -1;
  g_abandon = false;
  // Recording is off while the guards run.
  DBstop_undo();
  int result = -1;
  int code = EItrap([&] { result = guarded(id, d, gs); });
  if (code != 0) {
    DBbegin_undo();
    if (code == ENOMEM) {
      EImessage(kOut_of_memory, EIstyle_yes_no_cancel);
    } else {
      FW_ASSERT(false);  // a failure no armed point inside the command took
    }
    return -1;
  }
  if (g_abandon) {
    // The abandon return point: the cursor as it was, nothing else.
    g_abandon = false;
    if (gs) gs_set_cursor(gs, EGcursor_arrow);
    return -1;
  }
  return result;
}

int set_mode(Drawing* d, GraphicsStream* gs, int id) {
  CLclose_text_edit();
  if (CLtext_edit_open()) {
    g_abandon = true;
    return 0;
  }
  const int previous = EGcommand_id();
  CLsnap_mode_left(gs);
  CLleave_mode(d, gs);
  CLreset_mouse();
  if (id == CLcmd_select || id == CLcmd_zoom_window) CLsnap_reset();
  // Another mode may have changed the drawing by its clicks.
  if (previous != CLcmd_select) CLpick_index_drop();
  EGset_command_id(id);
  EIprompt("");
  if (id == CLcmd_select) select_prompt(d, gs, g_pending.id ? CLprompt_select_pending : CLprompt_select);
  return 1;
}

void select_prompt(Drawing* d, GraphicsStream* gs, int prompt_id) {
  (void)d;
  CLset_button_down(select_press);
  CLset_double_click(select_double_click);
  CLset_end_of_mode(select_end);
  CLclear_feedback_lists();
  if (gs) gs_set_cursor(gs, EGcursor_arrow);
  EGset_command_id(CLcmd_select);
  EIprompt(EIstring(prompt_id));
}

// --- selections ------------------------------------------------------------------------------

int run_on_selection(Drawing* d, GraphicsStream* gs, int needs_selection, int clear_popups, int clear_pending,
                     int command_id, CLselection_handler handler, int enter_mode, int back_to_select) {
  (void)clear_popups;  // no pop-ups are shown yet
  if (!handler) return CLnot_available;
  if (clear_pending) CLclear_feedback(d, gs);
  if (EIsettings_in_use().pre_select && needs_selection && CLselection(d).empty()) {
    g_pending = Pending{command_id, handler, enter_mode, back_to_select};
    if (!set_mode(d, gs, CLcmd_select)) {
      g_pending = Pending{};
      return -1;
    }
    return 0;
  }
  g_pending = Pending{};
  if (enter_mode && !set_mode(d, gs, command_id)) return -1;
  int r = handler(d, gs);
  CLpick_index_drop();
  if (back_to_select) select_afterwards(d, gs);
  return r;
}

int finish_pending(Drawing* d, GraphicsStream* gs) {
  if (!g_pending.id) return 0;
  Pending p = g_pending;
  g_pending = Pending{};
  if (p.enter_mode && !set_mode(d, gs, p.id)) return 1;
  DBbegin_undo();
  p.handler(d, gs);
  CLpick_index_drop();
  if (p.back_to_select) select_afterwards(d, gs);
  return 1;
}

void CLrestart_undo() {
  DBend_undo();
  DBbegin_undo();
}

int CLpending_command() { return g_pending.id; }
void CLclear_pending() { g_pending = Pending{}; }

// --- the menus -------------------------------------------------------------------------------

void update_menu(Drawing* d, int popup, std::vector<CLmenu_item_state>* items) {
  if (!items || !d) return;
  const bool has_elements = DBfirst_grelem(d) != nullptr;
  const size_t selected = CLselection(d).size();
  const bool block_editing = d->block_editing != 0;
  for (CLmenu_item_state& item : *items) {
    item.enabled = true;
    item.checked = false;
    item.text.clear();
    switch (item.id) {
      case 101: case 102: case 103: case 104: item.enabled = !block_editing; break;
      case 112: item.text = EIstring(11035); break;
      case CLcmd_undo:
        item.enabled = DBundo_available(d);
        item.text = DBundo_menu_text();
        break;
      case CLcmd_select_all: case 327: case 219: item.enabled = has_elements; break;
      case 216: item.enabled = DBhas_frozen_items(d); break;
      case 217: case 218: item.enabled = selected > 0; break;
      case 701: case 705: case 706: case 708: case 709: case 710: case 711: case 712:
        item.enabled = selected > 0;
        break;
      case 702: case 703: case 704:
        item.enabled = selected > 0;
        item.checked = CLtext_style_on(d, item.id);
        break;
      case 812: item.checked = d->settings.default_ref != 0; break;
      case 817: {
        std::vector<Genobj*> sel = CLselection(d);
        item.enabled = sel.size() == 1 && sel[0]->type == DBchar_pt;
        break;
      }
      case 317: item.checked = d->settings.auto_create_clines; break;
      case 607: item.checked = (d->visibility.grelem_vis & 1u) != 0; break;
      case 621: item.checked = d->settings.hilight_cpts; break;
      case 622: item.checked = d->settings.cursor_feedback_on; break;
      case 623: item.checked = d->settings.hilight_celems; break;
      case 624: item.checked = d->settings.guidelines_on; break;
      case 1000: item.checked = d->settings.lock_on; break;
      case 1054: item.checked = d->settings.snap_enabled; break;
      case 1055: item.checked = d->settings.grid_enabled; break;
      // The debug items name the state each flag is in.
      case 951: item.text = EIstring(DBsubstitution_enabled() ? kSubstitution_on : kSubstitution_off); break;
      case 952: item.text = EIstring(g_solver_subsets ? kSubsets_on : kSubsets_off); break;
      case 953:
        item.text = EIstring(g_suppress_draw_in_solve ? kSuppress_draw_during_solve : kDraw_during_solve);
        break;
      case 955: item.checked = !DBimplicit_constraints(); break;
      case CLcmd_equations: item.checked = CLequations_open_dialog() != nullptr; break;
      default: break;
    }
  }
  (void)popup;
}

const std::vector<CLaccelerator>& CLaccelerators() {
  static const std::vector<CLaccelerator> table = {
      {"Q", CLkey_control, 948},  // first, before 321
      {"Z", CLkey_control, 203}, {"Backspace", CLkey_alt, 203},
      {"Del", 0, 204},
      {"X", CLkey_control, 205}, {"Del", CLkey_shift, 205},
      {"C", CLkey_control, 206}, {"Ins", CLkey_control, 206},
      {"V", CLkey_control, 207}, {"Ins", CLkey_shift, 207},
      {"F1", 0, 852}, {"F2", 0, 607}, {"F3", 0, 612}, {"F4", 0, 711}, {"F6", 0, 702}, {"F7", 0, 703},
      {"F8", 0, 704}, {"F11", 0, 946}, {"F12", 0, 947},
      {"A", CLkey_control, 954}, {"D", CLkey_control, 605}, {"E", CLkey_control, 313},
      {"F", CLkey_control, 613}, {"G", CLkey_control, 311}, {"L", CLkey_control, 312},
      {"N", CLkey_control, 604}, {"O", CLkey_control, 602}, {"P", CLkey_control, 603},
      {"R", CLkey_control, 812}, {"T", CLkey_control, 310}, {"W", CLkey_control, 620},
      {"Return", CLkey_alt, 619},
      {".", 0, 309}, {"m", 0, 601}, {"M", 0, 601}, {"l", 0, 1000}, {"L", 0, 1000}, {"g", 0, 1054}, {"G", 0, 1054},
      {"Space", 0, 1057}, {"d", 0, 961},
      {"Tab", CLkey_control, 959}, {"Tab", CLkey_control | CLkey_shift, 958},
      {"Up", CLkey_alt, 509}, {"Up", CLkey_alt | CLkey_shift, 509},
      {"Down", CLkey_alt, 510}, {"Down", CLkey_alt | CLkey_shift, 510},
      {"F10", CLkey_alt, 950}, {"F12", CLkey_control | CLkey_alt, 1058},
      {"s", 0, 1028}, {"S", 0, 1028}, {"n", 0, 1021}, {"N", 0, 1021}, {"p", 0, 1025}, {"P", 0, 1025},
      {"o", 0, 1026}, {"O", 0, 1026}, {"c", 0, 1027}, {"C", 0, 1027}, {"i", 0, 1029}, {"I", 0, 1029},
      {"e", 0, 1030}, {"E", 0, 1030}, {"%", 0, 1030}, {"t", 0, 1031}, {"T", 0, 1031},
      {"r", 0, 1032}, {"R", 0, 1032}, {"=", 0, 1033},
  };
  return table;
}

const char* CLhelp_text(int id) { return id > 0 ? EIstring(EImsg_help_text + id) : ""; }

void CLset_dialog_runner(CLdialog_runner runner) { g_dialog = runner; }

void CLdrawing_changed() { CLpick_index_drop(); }

void CLforget_drawing(Drawing* d) {
  CLstep_forget_drawing(d);
  CLpick_index_free(d);
  CLreset_select();
  g_pending = Pending{};
  // The Equations dialog lists the drawing's equations: it closes with it.
  if (CLequations_dialog* e = CLequations_open_dialog(); e && e->drawing == d) CLequations_close(*e);
}

void CLreset_commands() {
  g_pending = Pending{};
  g_abandon = false;
  g_zoom_window = EGzoom_window{};
  CLleave_mode(nullptr, nullptr);
  CLreset_mouse();
  CLreset_pointer();
  CLreset_snap();
  CLreset_select();
  CLreset_steps();
  EGset_command_id(0);
}
