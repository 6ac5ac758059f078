// Writing a file in place of the one of that name without ever losing the
// old one: the one save routine of the drawing file, whoever asks for it
// (the desktop's Save and Save As, auto-save, the command-line tool).
//
// The new contents go into a temporary file with a unique name in the same
// folder, which is synced to the disk; only then is the backup made (a hard
// link to the old file, or a copy where links cannot be made) and the
// temporary file renamed over the target, and the folder synced. The target
// is never renamed away or truncated: until the rename it holds the old
// contents, after it the new ones, whatever fails and whenever the machine
// stops.
#pragma once

#include <string>

#include "UT/fn_ref.h"
#include "UT/iostream.h"

// Writes `path` anew through `write`, which fills the stream it is given
// and returns 0, or an error number (or -1) after its own message. With
// `make_backup` the file that was there is kept under its backup name
// (DBbackup_name). A symbolic link stays: the file it names is replaced
// (and backed up beside itself); a device or a pipe is written directly.
// 0 on success; otherwise the error number (or -1) after the message (2000
// + error number, 2041 for a backup that cannot be made), with the
// temporary file removed and the old file as it was. The one failure after
// the rename, a folder that cannot be synced, is reported the same way
// although the new file is already in place.
int DBreplace_file(const char* path, bool make_backup, UTfn_ref<int(IOstream*)> write);

// The backup name of a drawing file: the part after the last '.' of its
// name becomes "bkp" (".bkp" is added when the name has no '.').
std::string DBbackup_name(const std::string& path);
