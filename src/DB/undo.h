// Undo and redo of the last command.
//
// While a command runs, every change it makes to a database field goes
// through an undoable write, which first records the field's address and old
// value in an undo record (types 40..44) at the front of the active drawing's
// undo chain; every record added to or removed from the drawing is recorded
// as an event. Undo walks the chain swapping each recorded value with the
// current one, then reverses the chain, so that the same walk redoes. The
// chain is discarded when the next command starts; records that only the
// chain keeps alive (removed ones, created ones) are owned by it and freed
// then.
#pragma once

#include <cstdint>
#include <cstddef>

#include "DB/genobj.h"

struct Drawing;

// What a Ptr_undo remembers (`kind`): a reference field written, or a
// record created (both swap back), a record added to or removed from its
// chain (undoing one turns it into the other).
enum : int32_t {
  DBundo_written_or_created = 1,
  DBundo_added = 2,
  DBundo_removed = 3,
};
// Who frees the remembered record when the chain goes (`owning`): the chain
// owns it now, or will own it after the next undo or redo (the two bits
// swap with every undo).
enum : uint32_t {
  DBundo_owns_now = 1,
  DBundo_owns_after_swap = 2,
};

// --- recording control -------------------------------------------------------

// Recording on for the active drawing (unless the no-undo option is set).
void DBbegin_undo();
// Recording off; the chain stays (it is what Undo will undo).
void DBstop_undo();
// Stops recording, clears the undone flag and discards the active drawing's
// chain. Every command that changes the database calls it, then
// DBbegin_undo, before it starts.
void DBend_undo();
// Discards the chain of `drawing` (when a drawing is freed).
void DBdiscard_undo(Drawing* drawing);
// Whether writes to the active drawing are being recorded.
bool DBundo_recording();

// Saves the recording state, stops recording, and restores it when it goes
// out of scope: for routines that change fields without recording them.
class DBundo_pause {
 public:
  DBundo_pause();
  ~DBundo_pause();
  DBundo_pause(const DBundo_pause&) = delete;
  DBundo_pause& operator=(const DBundo_pause&) = delete;

 private:
  bool was_on_;
};

// --- undoable writes ---------------------------------------------------------
// Each records the field and its current value when recording is on, then
// writes. A null address is an assertion and nothing is written.

void DBset_int(int32_t* address, int32_t value);
void DBset_long(int32_t* address, int32_t value);
void DBset_long(uint32_t* address, uint32_t value);
// word := (word & ~mask) | (bits & mask)
void DBset_flags(uint32_t* address, uint32_t bits, uint32_t mask);
void DBset_double(double* address, double value);
void DBset_ref(Genobj** address, Genobj* value);
template <class T>
void DBset_ref(T** address, Genobj* value) {
  DBset_ref(reinterpret_cast<Genobj**>(address), value);
}

// --- record events -----------------------------------------------------------

// `record` was added to the drawing (not for List records).
void DBnote_added(Genobj* record);
// `record` was removed from the drawing; the chain owns it from now on.
void DBnote_removed(Genobj* record);
// `record` was removed but lives on elsewhere; the chain does not own it.
void DBnote_removed_unowned(Genobj* record);
// `record` exists only for the command: the chain owns it. When no undo
// record can be made (or recording is off) the record is freed at once and
// 0 is returned; 1 otherwise.
int DBnote_created(Genobj* record);

// --- undo and redo -----------------------------------------------------------

// The Undo/Redo command: applies the chain and reverses it.
void DBundo(Drawing* drawing);
// Every Ptr_undo record of the active chain that remembers `old_record`
// remembers `new_record` instead.
void DBretarget_undo(Genobj* old_record, Genobj* new_record);
// Called by DBfree_genobj: when an undo record of the active drawing
// remembers `record` as its old value, that record takes ownership and the
// free is deferred (1). 0 when there is no active drawing, while a chain is
// being discarded, for List and Node records, and when nothing remembers it.
int DBundo_owns(Genobj* record);
// Called by DBfree_genobj just before a record's memory goes: write records
// that point into it are neutralised, so that no undo writes freed memory.
void DBundo_forget_fields_of(Genobj* record);
// The same for memory that is not a record (a graphics stream whose view
// fields were written undoably) going away: writes into [begin, begin +
// size) can no longer be undone.
void DBundo_forget_range(const void* begin, size_t size);

// The undone flag: the chain holds the redo of an undone command.
bool DBundo_undone();
// Undo/Redo is available: the active drawing's chain is usable and not empty.
bool DBundo_available(Drawing* drawing);
// The Edit menu item text: "&Redo\tCtrl+Z" while undone, else "&Undo\tCtrl+Z".
const char* DBundo_menu_text();

// The no-undo option (command-line option `u`): recording is never switched
// on.
void DBset_no_undo_option(bool on);
bool DBno_undo_option();

// Work that depends on values, run after an undo or redo that changed
// something (dependent parameters, fillets, block caches, dimension texts,
// dialogs, the repaint): each layer registers its own.
void DBadd_undo_refresh(void (*refresh)(Drawing* drawing));
