// Freezing and fixed points.
//
// Elements, parameters and constraints carry a freeze level in the status
// word (`chg` & 0x18): 0 free, 8 frozen by propagation (determined by frozen
// records), 16 frozen by the user. The solver treats a frozen parameter as a
// constant and a frozen constraint as inactive. A fixed point (`fixed_point`
// of a characteristic point) counts as frozen for the propagation, which
// turns the frozen elements into frozen parameters.
//
// Here: the level rules, freezing and unfreezing elements, fixing points,
// the propagation, and the refusal of operations on frozen elements. Every
// change of level, of a point's fixed state and of the drawing's
// frozen-items bit is undoable. The commands that choose the elements from
// the selection are the command layer's (CL/freeze_commands.h).
#pragma once

#include <cstdint>

#include "DB/records.h"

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
// Freezing and fixing. Each works on the active drawing (which `d` must
// be), records its changes for undo and leaves the elements whose look
// changed pending redraw.

// Freezes (`freeze`) or unfreezes the elements of the drawing that `chosen`
// picks; the others keep their state. Then a spline unfrozen releases its
// control points, an object circle takes its construction circle along, and
// a construction element that is not shown and is tied by a constraint to a
// point that stays free is not frozen; the elements get level 16 or lose
// their level, the frozen-items bit is set and the propagation runs.
void DBfreeze_elements(Drawing* d, bool (*chosen)(const Genobj* element), bool freeze);
// Level 16 goes from every element, constraint and parameter; the
// propagation runs again (the fixed points stay fixed).
void DBunfreeze_all(Drawing* d);

// Fixes the point (or releases it, `fixed` false) and runs the propagation.
// 0 when the fix leaves a characteristic point that is neither frozen nor
// fixed over-determined (the fix stays: the caller takes it back); 1
// otherwise.
int DBset_fixed_point(Drawing* d, Char_pt* point, bool fixed);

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
