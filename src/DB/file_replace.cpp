// Replacing a file safely: see file_replace.h.
#include "DB/file_replace.h"

#include <cerrno>

#include "DB/dwgfile.h"
#include "EI/ei.h"
#include "EI/files.h"

namespace {

constexpr int kMsg_no_backup = 2041;  // "Could not create backup file."

// A temporary name in `folder` that no file has at this moment, for link(2),
// which will not write over a name. The file mkstemp made is taken away
// again at once; a rival that takes the name in between makes the link fail
// with EEXIST, and the caller tries again.
int free_name(const std::string& folder, const std::string& stem, std::string* name) {
  int fd = -1;
  if (int e = EImake_temp_file(folder, stem, name, &fd)) return e;
  EIclose_fd(fd);
  return EIremove_file(*name);
}

// The old file under its backup name, put in place by one rename so that an
// older backup stays until the new one is complete: a second name of the
// file (a hard link), or where the file system has none a synced copy.
int make_backup(const std::string& target, const std::string& backup, const std::string& stem) {
  const std::string folder = EIfolder_of(backup);
  std::string name;
  int e = EEXIST;
  for (int tries = 0; tries < 8 && e == EEXIST; ++tries) {
    if ((e = free_name(folder, stem, &name)) != 0) return e;
    e = EIlink_file(target, name);
  }
  if (e == 0) {
    if ((e = EIrename_file(name, backup)) != 0) EIremove_file(name);
    return e;
  }
  if (e != EPERM && e != ENOTSUP && e != EOPNOTSUPP && e != EMLINK && e != EXDEV && e != ENOSYS) return e;
  int fd = -1;
  if ((e = EImake_temp_file(folder, stem, &name, &fd)) != 0) return e;
  e = EIcopy_into(target, fd);
  if (e == 0) e = EIsync_fd(fd);
  int closed = EIclose_fd(fd);
  if (e == 0) e = closed;
  if (e == 0) e = EIrename_file(name, backup);
  if (e != 0) EIremove_file(name);
  return e;
}

}  // namespace

std::string DBbackup_name(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ".bkp";
  return path.substr(0, dot) + ".bkp";
}

int DBreplace_file(const char* path, bool make_backup_file, UTfn_ref<int(IOstream*)> write) {
  if (!FW_ASSERT(path && *path)) return -1;
  const std::string target = EIfollow_links(path);
  const std::string folder = EIfolder_of(target);
  // A hidden name beside the target; a long name is cut so that the
  // temporary one still fits the file system's limit.
  const std::string stem = "." + EIbase_name(target).substr(0, 200) + ".";
  const EIfile_info old = EIfile_status(target);
  auto fail = [](int e) {
    DBshow_file_error(e);
    return e;
  };
  if (old.directory) return fail(EISDIR);
  if (old.exists && !old.regular) {
    // A device or a pipe holds no file to lose, and a rename would put a
    // plain file in its place: it is written directly.
    IOstream s;
    if (!IOopen_file(&s, target.c_str(), IOwrite)) return fail(s.error ? s.error : EIO);
    int result = write(&s);
    if (!IOclose(&s) && result == 0) result = fail(s.error ? s.error : EIO);
    return result;
  }

  std::string temp;
  int fd = -1;
  if (int e = EImake_temp_file(folder, stem, &temp, &fd)) return fail(e);
  // The new file takes the old one's permissions (a new one the usual ones)
  // before it gets its name.
  EIset_fd_mode(fd, old.exists ? old.mode : EInew_file_mode());
  IOstream s;
  if (!IOopen_descriptor(&s, fd)) {
    EIclose_fd(fd);
    EIremove_file(temp);
    return fail(s.error ? s.error : ENOMEM);
  }
  int result = write(&s);
  if (result == 0 && !IOsync(&s)) result = fail(s.error ? s.error : EIO);
  if (!IOclose(&s) && result == 0) result = fail(s.error ? s.error : EIO);
  if (result != 0) {
    EIremove_file(temp);
    return result;
  }

  if (make_backup_file && old.exists) {
    if (make_backup(target, DBbackup_name(target), stem) != 0) {
      EIremove_file(temp);
      EIwarning(kMsg_no_backup);
      return -1;
    }
  }
  if (int e = EIrename_file(temp, target)) {
    EIremove_file(temp);
    return fail(e);
  }
  // The new name is on the disk only once the folder is: until then a crash
  // could bring back the old file, never leave none.
  if (int e = EIsync_folder(folder)) return fail(e);
  return 0;
}
