// Snapping: the kinds and the palette state, the grid, the search of the
// candidates near the pointer (through the pick index), the cursor feedback
// and the placement of a point for a click.
#include "CL/snap.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "CL/commands.h"
#include "CL/pick.h"
#include "DB/context.h"
#include "DB/CELEM/celem.h"
#include "DB/CELEM/cpt.h"
#include "DB/CELEM/intersect.h"
#include "DB/CONSTRNT/constraints.h"
#include "DB/DRAWING/drawing.h"
#include "DB/pending_hooks.h"
#include "EG/gstream.h"
#include "EG/prims.h"
#include "EI/config.h"
#include "EI/ei.h"

namespace {

// One row per snap kind. The row's index is the kind number, and `1 << index` is its bit in the
// on, active and shown masks. CLsnap_kind_of looks kinds up by `letter`, CLsnap_command matches
// `palette` and `key`, and CLsnap_cursor reads `cursor`.
struct Kind {
  char letter;  // 0: none
  int palette;  // command id of the palette button
  int key;      // command id of the key
  int cursor;
};
// Rows whose letter is 0 cannot be found by CLsnap_kind_of, so they never win in CLsnap_winner and
// never place through a letter. Rows whose cursor is 0 make CLsnap_track put back the cursor it
// saved.
constexpr Kind kKinds[CLsnap_kinds] = {
    {'S', 1008, 1028, 0},
    {'N', 1001, 1021, 0},
    {'P', 1005, 1025, EGcursor_snap_point},
    {'O', 1006, 1026, EGcursor_snap_object},
    {'C', 1007, 1027, EGcursor_snap_construction},
    {'I', 1009, 1029, EGcursor_snap_intersection},
    {0, 1010, 1030, EGcursor_snap_percentage},
    {'T', 1011, 1031, EGcursor_snap_tangent},
    {'R', 1012, 1032, EGcursor_snap_perpendicular},
    {0, 1013, 1033, EGcursor_snap_parallel},
};
constexpr double kFar = 99000000000.0;

// g_found is emptied and filled by each snap_search. CLsnap_winner, snap_place, point_at and
// fill_intersections then read the slots of that last search.
CLsnap_state g_state;
CLsnap_candidates g_found;

// The cursor feedback's mark.
struct Mark {
  // While true, the marker is XOR-drawn at `at` on `gs`, and drawing it a second time erases it.
  bool shown = false;
  EGpoint at{0, 0};
  GraphicsStream* gs = nullptr;
  // The cursor as it was before tracking first changed it; it is put back when the winner has no
  // cursor of its own.
  int saved_cursor = 0;
  bool cursor_changed = false;
};
Mark g_mark;

// Gives the index of the single set bit, or -1 when no bit or several bits are set. For example,
// mask 8 gives 3 and mask 12 gives -1.
int kind_of_mask(int mask) {
  for (int i = 0; i < CLsnap_kinds; ++i)
    if (mask == (1 << i)) return i;
  return -1;
}

// Feedback and the element being created are never candidates. An invisible element passes only
// when snap_to_invisible is on, and `*visible` is written only once the filter has passed.
bool usable(Drawing* d, Genobj* e, CLsnap_filter filter, bool* visible) {
  if (DBfeedback_contains(e) || e == DBelement_being_created()) return false;
  if (filter && !filter(e)) return false;
  *visible = DBis_visible(d, e) != 0;
  return *visible || d->settings.snap_to_invisible;
}

// Keeps the two nearest in `slots`.
void offer(CLsnap_slot* slots, int n, Genobj* e, DBpoint at, double dist) {
  // Insertion into slots kept nearest first: the later slots shift down and the last one drops
  // out. For example, with n = 2, distances {3, 5} and an offer of 4, the result is {3, 4}.
  // Because the test is strict, an equal distance keeps the earlier offer in front.
  for (int i = 0; i < n; ++i) {
    if (slots[i].empty() || dist < slots[i].distance) {
      for (int j = n - 1; j > i; --j) slots[j] = slots[j - 1];
      slots[i] = CLsnap_slot{e, nullptr, at, dist};
      return;
    }
  }
}

// --- geometry ------------------------------------------------------------------------------

double dist(DBpoint a, DBpoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

// A construction line as a·x + b·y + c = 0 with (a, b) of unit length.
bool unit_line(const Genobj* e, double* a, double* b, double* c) {
  // After normalising, a·x + b·y + c is the signed distance from the line. Non-lines and
  // degenerate equations give false.
  if (!DBcline_equation(e, a, b, c)) return false;
  const double n = std::hypot(*a, *b);
  if (!(n > 0)) return false;
  *a /= n;
  *b /= n;
  *c /= n;
  return true;
}

// The construction circle under a circle or an arc. The result is null for other types, or when
// the object has no construction circle.
const Ccircle* circle_of(const Genobj* e) {
  switch (e->type) {
    case DBccircle: return static_cast<const Ccircle*>(e);
    case DBocircle: return static_cast<const Ocircle*>(e)->ccircle;
    case DBoarc: return static_cast<const Oarc*>(e)->ccircle;
    default: return nullptr;
  }
}

// The point of the element nearest to `p`.
DBpoint foot(const Genobj* e, DBpoint p) {
  double a, b, c;
  // Subtracts the signed distance along the unit normal. For the line x = 2, the equation is (1,
  // 0, -2); with p = (5, 1), s = 3 and the foot is (2, 1).
  if (unit_line(e, &a, &b, &c)) {
    const double s = a * p.x + b * p.y + c;
    return DBpoint{p.x - s * a, p.y - s * b};
  }
  if (e->type == DBoline) {
    auto* l = static_cast<const Oline*>(e);
    if (!l->pt1 || !l->pt2) return p;
    const DBpoint q1 = DBcpt_position(l->pt1), q2 = DBcpt_position(l->pt2);
    const double dx = q2.x - q1.x, dy = q2.y - q1.y, len2 = dx * dx + dy * dy;
    // The parameter t is clamped to [0, 1] so that the foot stays on the segment. A zero-length
    // segment gives its first end.
    double t = len2 > 0 ? ((p.x - q1.x) * dx + (p.y - q1.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return DBpoint{q1.x + t * dx, q1.y + t * dy};
  }
  // An arc uses the foot on its whole construction circle.
  if (const Ccircle* circle = circle_of(e)) {
    const DBpoint m = DBccircle_center(circle);
    const double r = DBccircle_radius(circle), l = dist(p, m);
    // A pointer on the centre has no direction, so the point at angle 0 is taken.
    if (!(l > 0)) return DBpoint{m.x + r, m.y};
    return DBpoint{m.x + (p.x - m.x) * r / l, m.y + (p.y - m.y) * r / l};
  }
  return p;
}

// The crossings of two construction elements (none, one or two).
int crossings(const Genobj* e1, const Genobj* e2, DBpoint out[2]) {
  double a1, b1, c1, a2, b2, c2;
  const bool l1 = unit_line(e1, &a1, &b1, &c1), l2 = unit_line(e2, &a2, &b2, &c2);
  // Cramer's rule, where a near-zero determinant means parallel lines. For x = 2 (1, 0, -2) and y
  // = 3 (0, 1, -3), det is 1 and the crossing is (2, 3).
  if (l1 && l2) {
    const double det = a1 * b2 - a2 * b1;
    if (std::fabs(det) < 1e-12) return 0;
    out[0] = DBpoint{(b1 * c2 - b2 * c1) / det, (a2 * c1 - a1 * c2) / det};
    return 1;
  }
  // One line and one circle. f is the foot of the centre and h is the half chord, laid off along
  // the line's direction (-b, a). For centre (0, 0), r = 5 and the line y = 3, s is -3, f is (0,
  // 3), h is 4, and the crossings are (-4, 3) and (4, 3). A tangent gives h = 0 and one crossing.
  if (l1 != l2) {
    const Ccircle* circle = circle_of(l1 ? e2 : e1);
    const double a = l1 ? a1 : a2, b = l1 ? b1 : b2, c = l1 ? c1 : c2;
    if (!circle) return 0;
    const DBpoint m = DBccircle_center(circle);
    const double r = DBccircle_radius(circle);
    const double s = a * m.x + b * m.y + c;  // signed distance of the centre
    if (std::fabs(s) > r) return 0;
    const DBpoint f{m.x - s * a, m.y - s * b};
    const double h = std::sqrt(std::max(0.0, r * r - s * s));
    out[0] = DBpoint{f.x - b * h, f.y + a * h};
    out[1] = DBpoint{f.x + b * h, f.y - a * h};
    return h > 0 ? 2 : 1;
  }
  // Two circles. x is the distance from m1 to the chord's midpoint along the line of centres.
  // Concentric circles, circles too far apart and one circle inside the other give none. For (0,
  // 0) r 5 and (8, 0) r 5, x is 4, h is 3, and the crossings are (4, ±3).
  const Ccircle* k1 = circle_of(e1);
  const Ccircle* k2 = circle_of(e2);
  if (!k1 || !k2) return 0;
  const DBpoint m1 = DBccircle_center(k1), m2 = DBccircle_center(k2);
  const double r1 = DBccircle_radius(k1), r2 = DBccircle_radius(k2), l = dist(m1, m2);
  if (!(l > 0) || l > r1 + r2 || l < std::fabs(r1 - r2)) return 0;
  const double x = (l * l + r1 * r1 - r2 * r2) / (2 * l);
  const double h = std::sqrt(std::max(0.0, r1 * r1 - x * x));
  const double ux = (m2.x - m1.x) / l, uy = (m2.y - m1.y) / l;
  const DBpoint f{m1.x + ux * x, m1.y + uy * x};
  out[0] = DBpoint{f.x - uy * h, f.y + ux * h};
  out[1] = DBpoint{f.x + uy * h, f.y - ux * h};
  return h > 0 ? 2 : 1;
}

// Crosses every pair of the filled construction slots, visible and hidden: up to four elements, so
// six pairs. The three nearest crossings within `radius` are kept in inter, each with both
// elements. It runs inside the 'C' step because it reads those slots.
void fill_intersections(DBpoint p, double radius) {
  std::vector<Genobj*> elements;
  for (const CLsnap_slot* s : {&g_found.celem[0], &g_found.celem[1], &g_found.hidden[0], &g_found.hidden[1]})
    if (!s->empty()) elements.push_back(s->element);
  for (size_t i = 0; i < elements.size(); ++i) {
    for (size_t j = i + 1; j < elements.size(); ++j) {
      DBpoint at[2];
      const int n = crossings(elements[i], elements[j], at);
      for (int k = 0; k < n; ++k) {
        const double dd = dist(at[k], p);
        // The negated test also drops a NaN distance.
        if (!(dd < radius)) continue;
        for (int s = 0; s < 3; ++s) {
          CLsnap_slot& slot = g_found.inter[s];
          if (slot.empty() || dd < slot.distance) {
            for (int t = 2; t > s; --t) g_found.inter[t] = g_found.inter[t - 1];
            slot = CLsnap_slot{elements[i], elements[j], at[k], dd};
            break;
          }
        }
      }
    }
  }
}

// --- placing ---------------------------------------------------------------------------------

// A new point at `at` tied to `element` by a go-through constraint
// (an object circle through its construction circle); none, with nothing
// left behind, when it cannot be made or solved.
Char_pt* point_on(Drawing* d, Genobj* element, DBpoint at) {
  // An object circle is tied through its construction circle. When it has none, no point is made.
  Genobj* target = element->type == DBocircle ? static_cast<Genobj*>(static_cast<Ocircle*>(element)->ccircle) : element;
  if (!target) return nullptr;
  Char_pt* p = DBcreate_cpt(d, at.x, at.y);
  if (!p) return nullptr;
  Constraint* c = DBmake_thru_constraint(d, target, p);
  // When the constraint cannot be made, added or solved, the constraint is freed and the new point
  // deleted.
  if (c && DBadd_constraint_and_solve(c, d) == 0) return p;
  if (c) DBfree_unlinked_constraint(c);
  DBdelete_cpt(d, p);
  return nullptr;
}

// An existing point at the spot, when the search found one there.
Char_pt* point_at(const Drawing* d, DBpoint at) {
  // Reuses the point slot of the last search only when it lies within ten times the tolerance of
  // the spot, and never nearer than 1e-9.
  const CLsnap_slot& s = g_found.point;
  if (s.empty()) return nullptr;
  const double close = std::max(d->settings.tolerance * 10, 1e-9);
  return dist(s.at, at) <= close ? static_cast<Char_pt*>(s.element) : nullptr;
}

// The construction line through both end points of an object line: one
// there is already, or a new one (marked as made for the placement).
Genobj* line_under(Drawing* d, Oline* line) {
  // Looks near the first end for a construction line that also passes near the second end.
  if (!line->pt1 || !line->pt2) return nullptr;
  const DBpoint q1 = DBcpt_position(line->pt1), q2 = DBcpt_position(line->pt2);
  const double tol = std::max(d->settings.tolerance * 10, 1e-9);
  std::vector<Genobj*> near;
  CLpick_near_any(d, q1, tol, &near);
  for (Genobj* e : near)
    if (e->type >= DBhcline && e->type <= DBacline && DBnear(e, q2, tol)) return e;
  Genobj* made = DBcline_through_points(d, line->pt1, line->pt2);
  // Bit 32 of mflg marks the line as made here. Dropping the index lets the next pick see it.
  if (made) {
    made->mflg |= 32;
    CLpick_index_drop();
  }
  return made;
}

// The SmartSnap letters of the settings in use, as EIvalid_smart_snap returns them.
std::string order() { return EIvalid_smart_snap(EIsettings_in_use().smart_snap); }

}  // namespace

// --- kinds ---------------------------------------------------------------------------------

int CLsnap_kind_of(int letter) {
  // The match ignores case and skips rows without a letter. An unknown letter gives -1.
  const int up = std::toupper(letter);
  for (int i = 0; i < CLsnap_kinds; ++i)
    if (kKinds[i].letter && kKinds[i].letter == up) return i;
  return -1;
}

int CLsnap_cursor(int kind) { return kind >= 0 && kind < CLsnap_kinds ? kKinds[kind].cursor : 0; }

int snap_kind_on(int letter) {
  const int k = CLsnap_kind_of(letter);
  // A letter with no kind, such as 'G', counts as on. Any other letter needs its bit set in both
  // the on and the shown masks.
  if (k < 0) return 1;
  return (g_state.on_mask & g_state.shown_mask & (1 << k)) != 0;
}

void snap_set(int on_mask, int active_mask, int shown_mask) {
  // CLsnap_keep leaves that mask as it was.
  if (on_mask != CLsnap_keep) g_state.on_mask = on_mask;
  if (active_mask != CLsnap_keep) g_state.active_mask = active_mask;
  if (shown_mask != CLsnap_keep) g_state.shown_mask = shown_mask;
}

const CLsnap_state& CLsnap_status() { return g_state; }
void CLsnap_restore(const CLsnap_state& state) { g_state = state; }
// Only kind 0 stays on and active; the shown mask is left untouched.
void CLsnap_reset() {
  g_state.on_mask = 1;
  g_state.active_mask = 1;
}

// Takes either a palette id or a key id of a kind. Choosing the kind that is already active sets
// the active mask back to 1; otherwise the chosen kind alone becomes active. For example, with
// active 1 << 3, the id 1006 makes it 1, and pressing 1006 again makes it 1 << 3.
int CLsnap_command(int id, Drawing* d, GraphicsStream* gs) {
  (void)d;
  (void)gs;
  for (int k = 0; k < CLsnap_kinds; ++k) {
    const bool key = id == kKinds[k].key;
    if (!key && id != kKinds[k].palette) continue;
    const int mask = 1 << k;
    // A key for a kind that is not offered now is ignored.
    if (key && !(g_state.shown_mask & g_state.on_mask & mask)) return -1;
    if (k == CLsnap_percentage || k == CLsnap_parallel) return CLnot_available;
    snap_set(CLsnap_keep, g_state.active_mask == mask ? 1 : mask);
    return -1;
  }
  return CLnot_available;
}

std::string CLsmart_snap_order() {
  std::string s = order();
  // Upper case, so that letters stored in lower case still match the switch cases.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// --- the grid -------------------------------------------------------------------------------

DBpoint grid_snap(const Drawing* d, GraphicsStream* gs, DBpoint p) {
  (void)gs;
  if (!d) return p;
  const double sx = d->settings.units_per_snap_space_x, sy = d->settings.units_per_snap_space_y;
  // A spacing that is no length leaves its coordinate free.
  auto r = [](double v, double step) {
    if (!(step > 0) || !std::isfinite(step)) return v;
    // Rounds half away from zero. For example, 2.5 with step 1 gives 3, and -2.5 gives -3.
    return std::trunc(v / step + (v > 0 ? 0.5 : -0.5)) * step;
  };
  const double a = d->settings.grid_angle, s = std::sin(a), c = std::cos(a);
  // With sin a near zero the grid lies along the axes. With cos a near zero, at a quarter turn,
  // the two spacings trade axes. Any other angle rotates p into the grid frame (u, v), rounds
  // there and rotates back.
  if (-1e-6 < s && s < 1e-6) return DBpoint{r(p.x, sx), r(p.y, sy)};
  if (-1e-6 < c && c < 1e-6) return DBpoint{r(p.x, sy), r(p.y, sx)};
  const double u = r(p.y * s + p.x * c, sx), v = r(p.y * c - p.x * s, sy);
  return DBpoint{u * c - v * s, u * s + v * c};
}

// --- searching --------------------------------------------------------------------------------

double CLsnap_radius(const Drawing* d) {
  const int id = CLcurrent_command();
  // While a command that places points runs with snapping on, the search reaches 512 tolerances:
  // 0.512 for a tolerance of 0.001. Select and Zoom Window use the pick tolerance.
  if (d->settings.snap_enabled && id != CLcmd_select && id != CLcmd_zoom_window) return 512 * d->settings.tolerance;
  return d->settings.pick_tol;
}

const CLsnap_candidates& CLsnap_found() { return g_found; }

int snap_search(Drawing* d, DBpoint p, int want_points, int want_intersections, int want_oelems,
                CLsnap_filter filter) {
  // Each search starts from empty slots, so a failed search leaves nothing from the last one.
  g_found = CLsnap_candidates{};
  if (!FW_ASSERT(d != nullptr)) return 0;
  const double radius = CLsnap_radius(d);
  std::vector<Genobj*> near;
  // The visible or invisible elements are gathered here; usable then decides per element.
  CLpick_near_any(d, p, radius, &near);
  // Creation order makes the choice among equals the same on every run.
  std::sort(near.begin(), near.end(), [](Genobj* a, Genobj* b) { return DBsequence_of(a) < DBsequence_of(b); });
  // The SmartSnap order, then the categories a placement wants that the
  // order leaves out (a snap key asks for its kind whatever the order).
  std::string letters = CLsmart_snap_order();
  // Appending C, P and O means every requested category is searched. The 'C' step runs whatever
  // the flags, since intersections are computed from its slots.
  for (char wanted : {'C', 'P', 'O'})
    if (letters.find(wanted) == std::string::npos) letters += wanted;
  for (char letter : letters) {
    switch (letter) {
      case 'C':
        for (Genobj* e : near) {
          bool visible = false;
          if (!DBis_celem(e->type) || !usable(d, e, filter, &visible)) continue;
          const double dd = DBdistance(d, e, p);
          // Invisible construction elements are offered only when hilight_celems is on, and they
          // fill the separate hidden slots.
          if (visible) offer(g_found.celem, 2, e, foot(e, p), dd);
          else if (d->settings.hilight_celems) offer(g_found.hidden, 2, e, foot(e, p), dd);
        }
        if (want_intersections) fill_intersections(p, radius);
        break;
      case 'P':
        if (!want_points) break;
        for (Genobj* e : near) {
          bool visible = false;
          if (e->type != DBchar_pt || !usable(d, e, filter, &visible)) continue;
          const DBpoint at = DBcpt_position(static_cast<Char_pt*>(e));
          offer(&g_found.point, 1, e, at, dist(at, p));
        }
        break;
      case 'O':
        if (!want_oelems) break;
        for (Genobj* e : near) {
          bool visible = false;
          if (!DBis_oelem(e->type) || !usable(d, e, filter, &visible)) continue;
          offer(g_found.oelem, 2, e, foot(e, p), DBdistance(d, e, p));
        }
        break;
      default: break;
    }
  }
  // The count of filled slots, from 0 to 10.
  int n = 0;
  for (const CLsnap_slot* s : {&g_found.celem[0], &g_found.celem[1], &g_found.hidden[0], &g_found.hidden[1],
                               &g_found.point, &g_found.inter[0], &g_found.inter[1], &g_found.inter[2],
                               &g_found.oelem[0], &g_found.oelem[1]})
    n += !s->empty();
  return n;
}

// The first letter of the SmartSnap order whose kind is on and shown and whose slot is filled.
// When one explicit kind is active, only that kind may win. The letters T, R, S and N have no slot
// here and are passed over. Construction falls back to its hidden slot.
int CLsnap_winner(DBpoint* at) {
  const int explicit_kind = kind_of_mask(g_state.active_mask);
  for (char letter : CLsmart_snap_order()) {
    const int k = CLsnap_kind_of(letter);
    if (!snap_kind_on(letter)) continue;
    if (explicit_kind > CLsnap_smart && k != explicit_kind) continue;
    const CLsnap_slot* s = nullptr;
    switch (letter) {
      case 'P': s = &g_found.point; break;
      case 'I': s = &g_found.inter[0]; break;
      case 'O': s = &g_found.oelem[0]; break;
      case 'C':
        s = &g_found.celem[0];
        if (s->empty()) s = &g_found.hidden[0];
        break;
      default: break;
    }
    if (s && !s->empty()) {
      if (at) *at = s->at;
      return k;
    }
  }
  return -1;
}

void CLsnap_erase_mark(GraphicsStream* gs) {
  if (!g_mark.shown) return;
  g_mark.shown = false;
  GraphicsStream* on = gs ? gs : g_mark.gs;
  // On a stream other than the one it was drawn on, the marker is only forgotten, not erased.
  if (on != g_mark.gs || !on || !gs_begin(on)) return;
  gs_xor_marker(on, g_mark.at);
  gs_end(on);
}

void CLsnap_mode_left(GraphicsStream* gs) {
  CLsnap_erase_mark(gs);
  // Forgetting the change means that later tracking will not put back the cursor saved before it.
  g_mark.cursor_changed = false;
}

bool CLsnap_mark_shown() { return g_mark.shown; }

void CLsnap_track(Drawing* d, GraphicsStream* gs, DBpoint p) {
  CLsnap_erase_mark(gs);
  // Only commands that place points offer kinds besides the smart one.
  if (!d || !gs || !(g_state.on_mask & ~1)) return;
  // The object slots are searched when any of O, T or R is on, because tangent and perpendicular
  // use object elements.
  snap_search(d, p, snap_kind_on('P'), snap_kind_on('I'), snap_kind_on('O') || snap_kind_on('T') || snap_kind_on('R'));
  DBpoint at{0, 0};
  const int k = CLsnap_winner(&at);
  const int cursor = CLsnap_cursor(k);
  if (cursor) {
    const int previous = gs_set_cursor(gs, cursor);
    // Only the first change saves the cursor, so a run of changes still restores the one that was
    // there before them.
    if (!g_mark.cursor_changed) {
      g_mark.saved_cursor = previous;
      g_mark.cursor_changed = true;
    }
  } else if (g_mark.cursor_changed) {
    gs_set_cursor(gs, g_mark.saved_cursor);
    g_mark.cursor_changed = false;
  }
  if (k < 0 || !gs_begin(gs)) return;
  // The position is remembered so that the next call can XOR the marker off again.
  g_mark.at = gs_dwg_to_lp_no_beep(gs, at);
  g_mark.gs = gs;
  gs_xor_marker(gs, g_mark.at);
  gs_end(gs);
  g_mark.shown = true;
}

// --- placing -------------------------------------------------------------------------------------

int snap_place(Drawing* d, GraphicsStream* gs, DBpoint p, CLplacement* rec, int letter) {
  if (!FW_ASSERT(d != nullptr && rec != nullptr)) return 0;
  if (!snap_kind_on(letter)) return 0;
  const bool upper = std::isupper(letter) != 0;
  *rec = CLplacement{};
  // An upper-case letter carries the active mask along; a lower-case letter carries none.
  rec->override_mask = upper ? g_state.active_mask : 0;
  rec->at = p;
  if (gs) rec->lu = gs_dwg_to_lp_no_beep(gs, p);
  switch (std::toupper(letter)) {
    case 'S': return smart_place(d, gs, p, rec);
    case 'G':
      // Grid placement is refused while snapping is off.
      if (!d->settings.snap_enabled) return 0;
      rec->at = grid_snap(d, gs, p);
      if (gs) rec->lu = gs_dwg_to_lp_no_beep(gs, rec->at);
      rec->grid = true;
      rec->kind_mask = CLsnap_grid_mask;
      return 1;
    case 'N':
      // The free position: the grid stays out of it.
      rec->kind_mask = 1 << CLsnap_none;
      return 1;
    case 'P':
      snap_search(d, p, 1, 0, 0);
      if (g_found.point.empty()) return 0;
      rec->point = static_cast<Char_pt*>(g_found.point.element);
      rec->element[0] = rec->point;
      rec->at = g_found.point.at;
      rec->kind_mask = 1 << CLsnap_point;
      return 1;
    case 'I': {
      snap_search(d, p, 1, 1, 0);
      const CLsnap_slot& s = g_found.inter[0];
      if (s.empty()) return 0;
      rec->element[0] = s.element;
      rec->element[1] = s.other;
      rec->point = point_at(d, s.at);
      // When no existing point lies at the crossing, one is made on both elements. The index is
      // then dropped so that later picks see the new point.
      if (!rec->point) {
        rec->point = DBcpt_at_intersection(d, s.element, s.other, s.at.x, s.at.y);
        if (!rec->point) return 0;
        rec->created = true;
        CLpick_index_drop();
      }
      rec->at = DBcpt_position(rec->point);
      rec->kind_mask = 1 << CLsnap_intersection;
      return 1;
    }
    case 'C': {
      snap_search(d, p, 1, 0, 0);
      const CLsnap_slot* s = &g_found.celem[0];
      // A hidden construction element wins when it is nearer than the nearest visible one.
      if (s->empty() || (!g_found.hidden[0].empty() && g_found.hidden[0].distance < s->distance))
        s = &g_found.hidden[0];
      if (s->empty()) return 0;
      rec->element[0] = s->element;
      rec->point = point_at(d, s->at);
      if (!rec->point) {
        rec->point = point_on(d, s->element, s->at);
        if (!rec->point) return 0;
        rec->created = true;
        CLpick_index_drop();
      }
      rec->at = DBcpt_position(rec->point);
      rec->kind_mask = 1 << CLsnap_construction;
      return 1;
    }
    case 'O':
    case 'T':
    case 'R': {
      const int kind = CLsnap_kind_of(letter);
      snap_search(d, p, 1, 0, 1);
      const CLsnap_slot& s = g_found.oelem[0];
      if (s.empty()) return 0;
      Genobj* e = s.element;
      rec->element[0] = e;
      rec->point = point_at(d, s.at);
      // Before making a new point, a found point lying on the element within ten tolerances is
      // reused.
      if (!rec->point && !g_found.point.empty() && DBnear(e, g_found.point.at, d->settings.tolerance * 10))
        rec->point = static_cast<Char_pt*>(g_found.point.element);
      if (!rec->point) {
        rec->point = point_on(d, e, s.at);
        if (!rec->point) return 0;
        rec->created = true;
        CLpick_index_drop();
      }
      rec->at = DBcpt_position(rec->point);
      rec->kind_mask = 1 << kind;
      // Tangent and perpendicular also record the constraining flag and the construction element
      // under the object: a construction line through an object line's ends, or else the
      // construction circle.
      if (kind != CLsnap_object) {
        rec->flags |= CLplace_constraining;
        if (e->type == DBoline) rec->under = line_under(d, static_cast<Oline*>(e));
        else rec->under = const_cast<Ccircle*>(circle_of(e));
      }
      return 1;
    }
    default: return 0;
  }
}

int smart_place(Drawing* d, GraphicsStream* gs, DBpoint p, CLplacement* rec) {
  if (!FW_ASSERT(d != nullptr && rec != nullptr)) return 0;
  const int explicit_kind = kind_of_mask(g_state.active_mask);
  // When one explicit kind is active, only its letter is tried. Kinds without a letter fail here
  // and leave an empty record.
  if (explicit_kind > CLsnap_smart) {
    const char letter = kKinds[explicit_kind].letter;
    // The percentage and parallel kinds place through their sub-commands.
    if (letter && snap_place(d, gs, p, rec, letter)) {
      g_state.last_kind = explicit_kind;
      return 1;
    }
    *rec = CLplacement{};
    return 0;
  }
  // Otherwise each letter of the order that is on is tried in turn. The first placement that
  // succeeds sets last_kind.
  for (char letter : CLsmart_snap_order()) {
    if (!snap_kind_on(letter)) continue;
    if (snap_place(d, gs, p, rec, letter)) {
      g_state.last_kind = CLsnap_kind_of(letter);
      return 1;
    }
  }
  *rec = CLplacement{};
  return 0;
}

void CLreset_snap() {
  // Clears the shown mask and the mark too. A marker still on the screen is not erased.
  g_state = CLsnap_state{};
  g_found = CLsnap_candidates{};
  g_mark = Mark{};
}
