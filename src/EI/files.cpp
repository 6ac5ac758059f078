// The file-system calls of a save: see files.h.
#include "EI/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <vector>

namespace {

// One scheduled failure for a kind of call: error 0 disables it, skip counts the calls still
// allowed to succeed, and failing records that a sticky fault has already fired.
struct Fault {
  int error = 0;  // 0: no fault
  int skip = 0;
  bool sticky = false;
  bool failing = false;
};
// Indexed directly by the call enum, which starts at 1, so slot 0 stays unused and
// EIfail_file_call rejects 0 and anything past the last kind.
constexpr int kCalls = EIcall_sync_folder + 1;
Fault g_faults[kCalls];

// The error number the call is to fail with now, 0 to let it run.
int injected(int call) {
  // Trace with error ENOSPC and skip 2: the first two calls return 0 while skip drops to 0, and
  // the third returns ENOSPC. Without sticky the fault is then cleared, so the fourth call runs;
  // with sticky, failing is set and every later call fails until the fault is reset.
  Fault& f = g_faults[call];
  if (f.error == 0) return 0;
  if (f.failing) return f.error;
  if (f.skip > 0) {
    --f.skip;
    return 0;
  }
  int e = f.error;
  if (f.sticky) f.failing = true;
  else f = Fault{};
  return e;
}

// A nonzero return maps to errno, or to EIO when errno was left 0. Callers clear errno before the
// call so that a stale value is not reported.
int result(int r) { return r == 0 ? 0 : (errno ? errno : EIO); }

}  // namespace

EIfile_info EIfile_status(const std::string& path) {
  EIfile_info info;
  struct stat st;
  // An empty path or a failed stat gives all-false info with mode 0.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return info;
  info.exists = true;
  info.regular = S_ISREG(st.st_mode);
  info.directory = S_ISDIR(st.st_mode);
  // 07777 keeps the setuid, setgid and sticky bits with the permissions and drops the file type.
  info.mode = st.st_mode & 07777;
  return info;
}

// Examples: "a/b/c" gives "a/b", "c" gives ".", "/c" gives "/", and "a/" gives "a".
std::string EIfolder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// "a/b" gives "b", and "a/" gives an empty name.
std::string EIbase_name(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string EIfollow_links(const std::string& path) {
  std::string now = path;
  // A bounded walk: a loop of links ends it like the system's own limit.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(now.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return now;
    // The buffer has one byte more than the link size, so a readlink result that fills it means
    // the target was cut short and the walk stops at the current path.
    std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    ssize_t n = ::readlink(now.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<size_t>(n) >= target.size()) return now;
    std::string to(target.data(), static_cast<size_t>(n));
    // A relative link is relative to the folder that holds it.
    now = to.front() == '/' ? to : EIfolder_of(now) + "/" + to;
  }
  // After 40 hops the path reached is returned even though it is still a link.
  return now;
}

// An injected fault returns before any file exists, so *path and *fd are left untouched.
int EImake_temp_file(const std::string& folder, const std::string& stem, std::string* path, int* fd) {
  if (int e = injected(EIcall_make_temp)) return e;
  std::string name = folder + "/" + stem + "XXXXXX";
  // mkostemp rewrites the six X's in place, so it needs a writable copy of the name.
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  errno = 0;
  int f = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (f < 0) return errno ? errno : EIO;
  *path = buffer.data();
  *fd = f;
  return 0;
}

long EIwrite_fd(int fd, const void* bytes, long count) {
  if (int e = injected(EIcall_write)) {
    errno = e;
    return -1;
  }
  while (true) {
    ssize_t w = ::write(fd, bytes, static_cast<size_t>(count));
    // Only EINTR is retried; a short write is returned as is, so callers must loop as EIcopy_into
    // does.
    if (w < 0 && errno == EINTR) continue;
    return static_cast<long>(w);
  }
}

int EIsync_fd(int fd) {
  if (int e = injected(EIcall_sync)) return e;
  errno = 0;
  return result(::fsync(fd));
}

int EIclose_fd(int fd) {
  if (int e = injected(EIcall_close)) {
    ::close(fd);  // the descriptor goes all the same
    return e;
  }
  errno = 0;
  return result(::close(fd));
}

int EIset_fd_mode(int fd, unsigned mode) {
  errno = 0;
  return result(::fchmod(fd, static_cast<mode_t>(mode)));
}

unsigned EInew_file_mode() {
  // The umask can only be read by setting it; it is put straight back.
  mode_t mask = ::umask(022);
  ::umask(mask);
  // Example: a umask of 022 gives 0644, and 077 gives 0600.
  return 0666u & ~static_cast<unsigned>(mask);
}

int EIsync_folder(const std::string& folder) {
  if (int e = injected(EIcall_sync_folder)) return e;
  // O_DIRECTORY makes a path that is not a folder fail with ENOTDIR.
  int f = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (f < 0) return errno ? errno : EIO;
  int e = ::fsync(f) == 0 ? 0 : errno;
  ::close(f);
  if (e == EINVAL || e == ENOTSUP || e == EROFS) e = 0;  // nothing to sync there
  return e;
}

int EIrename_file(const std::string& from, const std::string& to) {
  if (int e = injected(EIcall_rename)) return e;
  errno = 0;
  return result(::rename(from.c_str(), to.c_str()));
}

int EIlink_file(const std::string& existing, const std::string& link) {
  if (int e = injected(EIcall_link)) return e;
  errno = 0;
  return result(::link(existing.c_str(), link.c_str()));
}

// Copies in 64 KiB chunks at fd's current offset. On an error, part of the bytes may already have
// been written.
int EIcopy_into(const std::string& from, int fd) {
  if (int e = injected(EIcall_copy)) return e;
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno ? errno : EIO;
  std::vector<char> buffer(65536);
  int e = 0;
  while (e == 0) {
    ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      e = errno;
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      long w = EIwrite_fd(fd, buffer.data() + done, static_cast<long>(n - done));
      if (w <= 0) {
        // A write of 0 bytes with no error counts as ENOSPC, so the loop cannot spin.
        e = w < 0 ? errno : ENOSPC;
        break;
      }
      done += w;
    }
  }
  ::close(in);
  return e;
}

int EIremove_file(const std::string& path) {
  // A missing file counts as success; any other error is answered with errno straight from unlink.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return 0;
  return errno;
}

// Ignoring SIGXFSZ turns the default termination into an EFBIG write error.
void EIignore_file_size_signal() { std::signal(SIGXFSZ, SIG_IGN); }

void EIfail_file_call(int call, int error, int skip, bool sticky) {
  // Call kinds out of range are ignored; setting a fault also clears an earlier fired state.
  if (call > 0 && call < kCalls) g_faults[call] = Fault{error, skip, sticky, false};
}

void EIreset_file_faults() {
  for (Fault& f : g_faults) f = Fault{};
}
