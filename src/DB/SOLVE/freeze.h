// Freezing and fixed points.
//
// Elements, parameters and constraints carry a freeze level in the status
// word (`chg` & 0x18): 0 free, 8 frozen by propagation (determined by frozen
// records), 16 frozen by the user. The solver treats a frozen parameter as a
// constant and a frozen constraint as inactive. A fixed point (`fixed_point`
// of a characteristic point) counts as frozen for the propagation, which
// turns the frozen elements into frozen parameters.
//
// Here: the level rules, the database side of the four freeze commands, the
// propagation, the Fix command and the refusal of operations on frozen
// elements. Every change of level, of a point's fixed state and of the
// drawing's frozen-items bit is undoable.
#pragma once

#include <cstdint>

#include "DB/records.h"

// Command ids of the freeze menu and of Fix.
enum : int {
  DBcmd_unfreeze_all = 216,
  DBcmd_freeze_selected = 217,
  DBcmd_unfreeze_selected = 218,
  DBcmd_freeze_unselected = 219,
  DBcmd_fix_point = 309,
};

// The drawing's frozen-items bit (`settings.frozen_flags`).
constexpr int32_t DBfrozen_items_bit = 2;

// ---------------------------------------------------------------------------
// Levels.

inline uint32_t DBfreeze_level(const Genobj* r) { return r ? r->chg & DBchg_freeze_mask : 0; }
inline bool DBis_frozen(const Genobj* r) { return DBfreeze_level(r) != 0; }
// A characteristic point marked fixed.
inline bool DBis_fixed_point(const Genobj* r) {
  return r && r->type == DBchar_pt && static_cast<const Char_pt*>(r)->fixed_point != 0;
}

// Raises the level to `level` (8 or 16) when it is lower; never lowers it.
void DBraise_freeze_level(Genobj* r, uint32_t level);
// Clears the level when it is at or below `level`: clearing 16 frees both
// levels, clearing 8 leaves a level of 16 alone.
void DBclear_freeze_level(Genobj* r, uint32_t level);

bool DBhas_frozen_items(const Drawing* d);
void DBset_frozen_items(Drawing* d, bool on);

// ---------------------------------------------------------------------------
// Commands. Each starts a new undoable operation on the active drawing
// (which `d` must be), shows the wait cursor while it runs and leaves the
// elements whose look changed pending redraw.

// Freeze Selected (217), Freeze Unselected (219), Unfreeze Selected (218),
// Unfreeze All (216). 1 when the command ran; 0 for an unknown id, and for
// Unfreeze All when nothing is frozen.
int DBfreeze_command(Drawing* d, int command_id);

// The Fix command: the one selected characteristic point becomes fixed, or a
// fixed one is released. Another selection: message 32 and 0. A fix that
// would over-determine the design is undone with message 432 and 0. 1 when
// done.
int DBfix_point(Drawing* d);

// Freeze propagation: from the elements that are frozen or fixed, freezes
// their sub-elements and the parameters that place them (level 16), lets
// the conflict marking give the over-determined constraints and parameters
// level 8, takes substitutions from parameters no longer free, and makes
// the dimensions whose value has become frozen reference dimensions. With
// nothing frozen every level is cleared and so is the frozen-items bit.
// The conflict marking starts afresh from the frozen records: the conflict
// flags a refused operation left are no part of it.
// Returns 1 when the conflict marking ran, 0 when it is not available (the
// propagation then leaves level 8 as it was) or when nothing is frozen.
int DBpropagate_freeze(Drawing* d);

// An operation on the selection refuses when a selected element is frozen
// or a fixed point: message 437 with `verb` ("delete", "move"...) and 1.
// 0 when the selection may be worked on.
int DBrefuse_frozen_selection(Drawing* d, const char* verb);
