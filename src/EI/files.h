// Files: the file-system calls a save is built on (a unique temporary file,
// writes, fsync of a file and of its folder, rename, hard link, copy,
// removal), each a thin wrapper over its POSIX call.
//
// Every call answers 0 on success or the error number of what failed (the
// write answers like write(2)), so that the caller can show message 2000 +
// that number. Any call can be made to fail on purpose (EIfail_file_call),
// so that the tests exercise every way a save can go wrong.
#pragma once

#include <string>

// The calls a test may make fail.
enum : int {
  EIcall_make_temp = 1,  // EImake_temp_file
  EIcall_write,          // EIwrite_fd
  EIcall_sync,           // EIsync_fd
  EIcall_close,          // EIclose_fd
  EIcall_link,           // EIlink_file
  EIcall_copy,           // EIcopy_into
  EIcall_rename,         // EIrename_file
  EIcall_sync_folder,    // EIsync_folder
};

// What stat(2) says of a path (links followed).
struct EIfile_info {
  bool exists = false;
  bool regular = false;
  bool directory = false;
  unsigned mode = 0;  // permission bits
};
EIfile_info EIfile_status(const std::string& path);

// The folder part of a path ("." for a bare name, "/" for the root's
// files), and the part after the last '/'.
std::string EIfolder_of(const std::string& path);
std::string EIbase_name(const std::string& path);
// A path that is a symbolic link becomes the path it finally names, so that
// a save replaces the file and keeps the link; any other path comes back as
// it is.
std::string EIfollow_links(const std::string& path);

// Creates a new empty file "<folder>/<stem>XXXXXX" with a name no other file
// has (mkstemp), open for writing and readable by its owner only; `*path`
// and `*fd` receive its name and descriptor.
int EImake_temp_file(const std::string& folder, const std::string& stem, std::string* path, int* fd);
// write(2), retried when interrupted: the bytes written, or -1 with errno.
long EIwrite_fd(int fd, const void* bytes, long count);
// fsync(2): the file's data is on the disk.
int EIsync_fd(int fd);
int EIclose_fd(int fd);
// fchmod(2).
int EIset_fd_mode(int fd, unsigned mode);
// The permission bits a newly created file gets: 0666 less the umask.
unsigned EInew_file_mode();
// fsync of a folder: the names in it (a rename just made) are on the disk.
// A file system that cannot sync folders counts as success.
int EIsync_folder(const std::string& folder);
// rename(2): `to` is replaced in one step when it exists.
int EIrename_file(const std::string& from, const std::string& to);
// link(2): `link` becomes a second name of `existing`.
int EIlink_file(const std::string& existing, const std::string& link);
// Appends every byte of the file `from` to the open file `fd`.
int EIcopy_into(const std::string& from, int fd);
// unlink(2); a file that is not there is success.
int EIremove_file(const std::string& path);

// A write past the file-size limit (ulimit -f) must fail with EFBIG and the
// program's message, not end the program: the programs call this at
// start-up.
void EIignore_file_size_signal();

// Tests: after `skip` calls of the kind `call` that succeed, the next one
// fails with `error`, and so does every later one while `sticky`. Each kind
// keeps its own fault.
void EIfail_file_call(int call, int error, int skip = 0, bool sticky = false);
void EIreset_file_faults();
