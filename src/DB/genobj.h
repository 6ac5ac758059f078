// Generic objects: the common header of every database record, the type
// codes and their range groups, the mark bits, and the object pool.
//
// Every record of a design (drawings, graphic elements, parameters,
// constraints, expressions, list nodes, undo records...) is a struct derived
// from Genobj whose payload follows the header in the order of its type's
// format array (DB/registry.h). All records come from one pool: a doubly
// linked chain kept in hidden links in front of each record, with the live
// count, the emergency reserve, the low-memory flag and the index page pool.
#pragma once

#include <cstddef>
#include <cstdint>

#include "UT/fn_ref.h"

struct Genobj {
  int32_t type;          // n: type code 1..57
  int32_t len;           // i: allocated length in bytes, a multiple of 8
  uint32_t mflg;         // f: mark flags
  int32_t sel;           // i: selection count
  uint32_t chg;          // f: status word: redraw state, freeze level...
  Genobj* next;          // l: link of the owner's chain
  Genobj* attributes;    // P: first Attribute record
  int32_t serial;        // I: serial number within the active drawing
};

// Type codes.
enum : int32_t {
  DBtype_none = 0,
  DBchar_pt = 1,
  DBhcline = 2,
  DBvcline = 3,
  DBacline = 4,
  DBccircle = 5,
  DBoline = 6,
  DBfillet = 7,
  DBoarc = 8,
  DBspline = 9,
  DBocircle = 10,
  DBhdim = 11,
  DBvdim = 12,
  DBptp_dim = 13,
  DBradius_dim = 14,
  DBdiameter_dim = 15,
  DBangle_dim = 16,
  DBarea_dim = 17,
  DBprmom_dim = 18,
  DBixx_dim = 19,
  DBixy_dim = 20,
  DBiyy_dim = 21,
  DBparallel_dim = 22,
  DBtext_note = 23,
  DBdim_text = 24,
  DBequation = 25,
  DBparam = 26,
  DBparam_set = 27,
  DBdimension = 28,
  DBfunction = 29,
  DBexpression = 30,
  DBconstraint = 31,
  DBsymbol = 32,
  DBenvironment = 33,
  DBgrelem_set = 34,
  DBdrawing = 35,
  DBlist = 36,
  DBstring = 37,
  DBchang = 38,
  DBlogic_constr = 39,
  DBint_undo = 40,
  DBfloat_undo = 41,
  DBptr_undo = 42,
  DBflag_undo = 43,
  DBlong_undo = 44,
  DBfont = 45,
  DBfree_type = 46,
  DBregion = 47,
  DBinst_block = 48,
  DBml_symtab_genobj = 49,
  DBml_symtab_func = 50,
  DBml_symtab_data = 51,
  DBml_code_spurt = 52,
  DBml_eval_stack = 53,
  DBml_sub_stack = 54,
  DBattribute = 55,
  DBrange_tree = 56,
  DBnode = 57,
  DBtype_count = 58
};

// Range groups, with the exact bounds every module uses.
inline bool DBis_grelem(int t) { return t >= 1 && t <= 25; }
inline bool DBis_celem(int t) { return t >= 2 && t <= 5; }
inline bool DBis_oelem(int t) { return t >= 6 && t <= 10; }
inline bool DBis_dim(int t) { return t >= 11 && t <= 22; }
inline bool DBis_text(int t) { return t >= 23 && t <= 25; }
inline bool DBis_undo(int t) { return t >= 40 && t <= 44; }
bool DBis_variable_length(int t);

// mflg bits.
enum : uint32_t {
  DBmark_a = 0x1,         // index table A; delete pass: to delete
  DBmark_b = 0x2,         // index table B; delete pass: still reachable
  DBmark_visited = 0x4,   // graph sweep
  DBmark_hidden = 0x20,   // never visible (persistent)
  DBmark_parity = 0x40,   // sweep parity
  DBmark_scratch = 0x80,  // general scratch mark
  DBmark_200 = 0x200,
  DBmark_400 = 0x400,
  DBmark_800 = 0x800,
  DBmark_1000 = 0x1000,
  DBmark_2000 = 0x2000,
  DBmark_4000 = 0x4000,
};

// chg bits.
enum : uint32_t {
  DBchg_redraw_mask = 0x7,   // 0 drawn, 1 new, 2 changed
  DBchg_new = 1,
  DBchg_changed = 2,
  DBchg_freeze_mask = 0x18,  // 0 free, 8 frozen by propagation, 16 by the user
  DBchg_frozen_prop = 8,
  DBchg_frozen_user = 16,
  DBchg_not_visible = 0x20,
  DBchg_visible = 0x40,
  DBchg_exported = 0x80,
  DBchg_block_member = 0x100,
  DBchg_hint_800 = 0x800,
  DBchg_unselected = 0x1000,
};

// ---------------------------------------------------------------------------
// Creating and freeing records.

// A new record of `type` with `length` bytes (the type's length, or more for
// a variable-length type); header filled in, payload zero. None when memory
// is exhausted, or when the type or length is invalid (after the assertion).
Genobj* DBnew_genobj(int type, long length);
template <class T>
T* DBnew(int type) {
  return static_cast<T*>(DBnew_genobj(type, static_cast<long>(sizeof(T))));
}
// Frees one record, or defers the free to the undo record that remembers it.
void DBfree_genobj(Genobj* record);
// Frees a record together with the leading List nodes of the chain it owns.
void DBfree_genobj_deep(Genobj* record);
// 1 for 1 <= type < 58; otherwise message `message_id` (if non-zero), ends the
// program with `exit_code` (if non-zero) and returns 0.
int DBvalid_type(int type, int message_id, int exit_code);

// Largest record length accepted from any caller; anything above is corrupt.
constexpr long DBmax_record_length = 64L * 1024 * 1024;

// ---------------------------------------------------------------------------
// The pool.

// Calls `visit` on every live record, newest first. `visit` may free the
// record it is given.
void DBfor_each_genobj(UTfn_ref<void(Genobj*)> visit);
// Orders the pool chain by ascending allocation sequence (our stand-in for
// the address order, so that the same drawing is numbered the same way on
// every machine).
void DBsort_genobj_pool();
// Allocation sequence number of a live record: increasing with each
// allocation, never reused.
uint64_t DBsequence_of(const Genobj* record);
// True when `p` is a live record of the pool (safe on any pointer).
bool DBis_live(const void* p);
// A count of the records freed so far: while it stays the same, every
// record that was live is live still (walks that resume later compare it
// before asking DBis_live of each record they hold).
uint64_t DBfree_epoch();

long DBlive_count();
bool DBlow_memory();
bool DBreservation_failed();
bool DBreserve_held();
int DBindex_pages_held();
// Tries to take the emergency reserve again; clears the low-memory flag on
// success.
bool DBretake_reserve();

// Start-up: takes the emergency reserve and checks the format tables.
void DBinit_pool();
// Tests only: frees every record and resets counters and flags.
void DBreset_pool_for_tests();

// ---------------------------------------------------------------------------
// Hooks that later layers fill.

// Records currently shown by the interactive feedback (at most 32). A record
// is taken out of the set before it is freed.
constexpr int DBmax_feedback = 32;
bool DBfeedback_add(Genobj* record);
void DBfeedback_remove(Genobj* record);
bool DBfeedback_contains(const Genobj* record);
void DBfeedback_clear();

// Device resources of a Font record, released before the Font is freed.
void DBset_font_release_hook(void (*hook)(Genobj* font));

// A record now stands wherever another was referred to (a point merged into
// another): the layers that keep references outside the database, such as
// macro variables, subscribe and follow.
void DBadd_replace_listener(void (*listener)(Genobj* from, Genobj* to));
void DBnotify_replaced(Genobj* from, Genobj* to);
