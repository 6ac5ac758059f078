// The record copier of the duplicate, clipboard and block commands.
//
// The caller marks the records to copy with mflg 0x1 and the records that
// copies may keep referring to (shared) with 0x2.
//   DBcopy_in_memory: every marked record is copied; in the copies, a
//     reference to a copied record becomes the reference to its copy, a
//     reference to a shared record stays, any other becomes none.
//   DBcopy_resolve_numbers: the marked records were just read from a record
//     stream and their reference fields hold 1-based record numbers; each is
//     replaced by the record at that position (0 gives none). A number beyond
//     the records read is corrupt input: message 2050, the field becomes none
//     and the result is -1.
// `callback` is called on every copy (or resolved record), in order.
// Result: 0 (also when nothing was marked), -1 on failure.
#pragma once

#include "DB/genobj.h"
#include "UT/fn_ref.h"

enum { DBcopy_in_memory = 1, DBcopy_resolve_numbers = 2 };

int DBcopy_marked(int mode, UTfn_ref<void(Genobj*)> callback);
