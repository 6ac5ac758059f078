// Stream I/O (see iostream.h): the three backends, the buffered transfers,
// line reading, and the typed primitives in their binary and text forms.
#include "UT/iostream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "EI/ei.h"
#include "EI/files.h"
#include "EI/memory.h"
#include "EI/separators.h"

namespace {

// A zero byte or this byte ends a text resource for reading.
constexpr char kCtrlZ = 26;
// read_line keeps at most maximum - 1 characters, so 100 bytes hold a line of 99.
constexpr long kTextLine = 100;    // text form of a primitive: at most 99 characters
// Also the size of write_text's formatting buffer, so no single write_text call produces more than
// 255 characters.
constexpr long kStringLine = 256;  // the first line of a string's text form

// --- disk files --------------------------------------------------------------

// Writes all `n` bytes; false with `s->error` set when the system refuses.
bool write_all(IOstream* s, const unsigned char* p, long n) {
  // A partial write is continued from where it stopped until every byte is out.
  while (n > 0) {
    long w = EIwrite_fd(s->fd, p, n);
    if (w < 0) {
      // A failure without errno still leaves a non-zero error (EIO).
      s->error = errno ? errno : EIO;
      return false;
    }
    if (w == 0) {  // no progress and no reason: the medium is full
      s->error = ENOSPC;
      return false;
    }
    p += w;
    n -= w;
  }
  return true;
}

// Reads up to `n` bytes; the number obtained (short only at the end of the
// file or on an error, which sets `s->error`).
long read_all(IOstream* s, unsigned char* p, long n) {
  long got = 0;
  // Reads interrupted by a signal are retried; a return of 0 is the end of the file.
  while (got < n) {
    ssize_t r = ::read(s->fd, p + got, static_cast<size_t>(n - got));
    if (r < 0) {
      if (errno == EINTR) continue;
      s->error = errno;
      break;
    }
    if (r == 0) break;
    got += r;
  }
  return got;
}

bool flush_buffer(IOstream* s) {
  // The fill level is reset before writing, so after a failed flush the buffered bytes are gone
  // and only s->error tells why.
  long n = s->pos_b;
  s->pos_b = 0;
  return n == 0 || write_all(s, s->buffer, n);
}

// On the write side, pos_b is the fill level and limit the buffer's size. With limit L and pos_b =
// L - 10, a 10-byte write flushes first and then lands in the emptied buffer. A write of L bytes
// or more goes straight to the descriptor after the flush.
int file_write(IOstream* s, const unsigned char* p, long n) {
  // The buffer is never left completely full: a write that would fill it
  // flushes first.
  if (s->limit - s->pos_b > n) {
    std::memcpy(s->buffer + s->pos_b, p, static_cast<size_t>(n));
    s->pos_b += n;
    return 1;
  }
  if (!flush_buffer(s)) return 0;
  if (s->limit > n) {
    std::memcpy(s->buffer, p, static_cast<size_t>(n));
    s->pos_b = n;
    return 1;
  }
  return write_all(s, p, n) ? 1 : 0;
}

void refill(IOstream* s) {
  // Afterwards limit is the number of bytes read: less than a full buffer near the end, and 0 at
  // the end of the file or after a read error.
  s->pos_b = 0;
  s->limit = read_all(s, s->buffer, IObuffer_size);
}

// Returns 0 when all n bytes arrived, else 1. With 5 bytes buffered and n = 20, those 5 are copied
// and the other 15 are read directly. The buffer is then refilled from the position after them.
int file_read(IOstream* s, unsigned char* p, long n) {
  long avail = s->limit - s->pos_b;
  if (avail >= n) {
    std::memcpy(p, s->buffer + s->pos_b, static_cast<size_t>(n));
    s->pos_b += n;
    return 0;
  }
  std::memcpy(p, s->buffer + s->pos_b, static_cast<size_t>(avail));
  s->pos_b = s->limit;
  long missing = n - avail;
  long got = read_all(s, p + avail, missing);
  refill(s);
  if (got == missing) return 0;
  s->offset += avail + got;  // on failure the caller adds nothing
  return 1;
}

// --- memory blocks -------------------------------------------------------------

int memory_write(IOstream* s, const unsigned char* p, long n) {
  // On the write side, pos_a is the write cursor and limit the block's capacity. With limit 64,
  // pos_a 60 and n 10, the new capacity is 64 + max(70, IOmin_growth).
  if (s->limit - s->pos_a < n) {
    // Roughly doubles the block. The capacity is the block's only when it
    // really grew.
    long capacity = s->limit + std::max(s->pos_a + n, IOmin_growth);
    void* grown = EIgrow(s->block, static_cast<size_t>(capacity));
    if (!grown) {
      // The old block stays in place and owned as before, so the data written so far survives.
      s->error = ENOMEM;
      return 0;
    }
    s->block = static_cast<unsigned char*>(grown);
    s->limit = capacity;
  }
  std::memcpy(s->block + s->pos_a, p, static_cast<size_t>(n));
  s->pos_a += n;
  return 1;
}

int memory_read(IOstream* s, unsigned char* p, long n) {
  // On the read side, pos_b is the cursor and limit the data's size. A short read copies what is
  // left and moves to the end, so every later read fails at once.
  long avail = s->limit - s->pos_b;
  if (avail >= n) {
    std::memcpy(p, s->block + s->pos_b, static_cast<size_t>(n));
    s->pos_b += n;
    return 0;
  }
  if (avail > 0) std::memcpy(p, s->block + s->pos_b, static_cast<size_t>(avail));
  s->pos_b = s->limit;
  s->offset += avail;
  return 1;
}

// --- text resources -------------------------------------------------------------

struct Resource {
  int id;
  const char* text;
  long size;
};

// Registry of the text resources, created on first use and kept for the run.
std::vector<Resource>& resources() {
  static std::vector<Resource> r;
  return r;
}

int resource_read(IOstream* s, unsigned char* p, long n) {
  // For resources, pos_a is the cursor into the registered text and limit is its size.
  long copied = 0;
  while (copied < n && s->pos_a < s->limit) {
    char c = static_cast<char>(s->block[s->pos_a]);
    if (c == '\0' || c == kCtrlZ) break;  // the cursor stays on it
    p[copied++] = static_cast<unsigned char>(c);
    ++s->pos_a;
  }
  // Because the terminating byte is never consumed, every later read stops at it too, so the text
  // ends there for the reader.
  if (copied == n) return 0;
  s->offset += copied;
  return 1;
}

bool readable(IOstream* s) {
  // Every reader checks this first; a closed stream, a writing stream or an unknown kind fails the
  // assertion.
  return FW_ASSERT(s && s->open && s->direction == IOread &&
                   (s->kind == IOkind_file || s->kind == IOkind_memory || s->kind == IOkind_resource));
}

// --- text forms ------------------------------------------------------------------

int write_text(IOstream* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
int write_text(IOstream* s, const char* format, ...) {
  char line[kStringLine];
  va_list ap;
  va_start(ap, format);
  // vsnprintf returns the length the output would need. Output needing 256 bytes or more with its
  // terminator writes nothing and returns 0.
  int n = std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  if (n < 0 || n >= static_cast<int>(sizeof line)) return 0;
  return IOwrite_bytes(s, line, n);
}

// Parses "(" word " () " at the start of `line`; the rest after it, or none.
const char* after_label(const char* line) {
  // "(Int () 42)" gives "42)". "(Int ()42)", "( () 42)" and a line not opening with '(' give none.
  // Any word is accepted as the label.
  if (*line++ != '(') return nullptr;
  const char* w = line;
  while (*line && *line != ' ' && *line != '(' && *line != ')') ++line;
  if (line == w || std::strncmp(line, " () ", 4) != 0) return nullptr;
  return line + 4;
}

// A signed integer followed by `tail`; false when the text is anything else
// or the number does not fit.
bool parse_integer(const char* p, const char* tail, long long lo, long long hi, long long* out) {
  // strtoll skips leading blanks. Only the tail's own length is compared after the number, so "42)
  // extra" passes with tail ")", and an empty tail accepts anything. Overflow or a value outside
  // lo..hi fails.
  if (!p) return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(p, &end, 10);
  if (end == p || errno == ERANGE || v < lo || v > hi) return false;
  if (std::strncmp(end, tail, std::strlen(tail)) != 0) return false;
  *out = v;
  return true;
}

int read_text_line(IOstream* s, char* line, long maximum) {
  // The quiet variant is used, so an overlong line is a read failure without an assertion.
  if (IOread_line_quiet(s, line, maximum) != 0) return 1;
  return 0;
}

// Text form of the 16-bit and 32-bit integer primitives: "(Label () n)".
int read_text_integer(IOstream* s, long long lo, long long hi, long long* out) {
  char line[kTextLine];
  if (read_text_line(s, line, sizeof line)) return 1;
  return parse_integer(after_label(line), ")", lo, hi, out) ? 0 : 1;
}

int bad_encoding() {
  FW_ASSERT(false);  // an encoding selector other than text or binary
  // -1 keeps a bad selector apart from success 0 and failure 1.
  return -1;
}

template <class T>
int write_binary(IOstream* s, T value) {
  // value is a copy, so reordering it for the stream leaves the caller's variable untouched.
  IObyte_order(&value, sizeof value);
  return IOwrite_bytes(s, &value, sizeof value);
}

template <class T>
int read_binary(IOstream* s, T* value) {
  // On failure *value is not touched.
  T v{};
  if (IOread_bytes(s, &v, sizeof v) != 0) return 1;
  IObyte_order(&v, sizeof v);
  *value = v;
  return 0;
}

// The three 2-byte signed primitives differ only in their text label.
int write_short(IOstream* s, int enc, int32_t value, const char* label) {
  // Binary keeps only the low 16 bits, while text keeps the whole 32-bit value: 70000 is stored as
  // 4464 in binary and as "(Int () 70000)" in text.
  switch (enc) {
    case IObinary: return write_binary(s, static_cast<int16_t>(static_cast<uint16_t>(value)));
    case IOtext: return write_text(s, "(%s () %" PRId32 ")\n", label, value);
    default: return bad_encoding();
  }
}

int read_short(IOstream* s, int enc, int32_t* value) {
  switch (enc) {
    // The 16-bit value is widened with its sign, while the text form accepts any 32-bit value.
    case IObinary: {
      int16_t v;
      if (read_binary(s, &v)) return 1;
      *value = v;
      return 0;
    }
    case IOtext: {
      long long v;
      if (read_text_integer(s, INT32_MIN, INT32_MAX, &v)) return 1;
      *value = static_cast<int32_t>(v);
      return 0;
    }
    default: return bad_encoding();
  }
}

}  // namespace

// --- streams ------------------------------------------------------------------

bool IOopen_file(IOstream* s, const char* path, int direction) {
  // The stream is reset to zeros before anything else. Writing creates or empties the file, with
  // permissions 0666 reduced by the process's umask.
  if (!FW_ASSERT(s && path && (direction == IOread || direction == IOwrite))) return false;
  *s = IOstream{};
  s->kind = IOkind_file;
  s->direction = direction;
  int flags = direction == IOread ? O_RDONLY : (O_WRONLY | O_CREAT | O_TRUNC);
  s->fd = ::open(path, flags | O_CLOEXEC, 0666);
  if (s->fd < 0) {
    s->error = errno;
    return false;
  }
  // Both directions buffer through IObuffer_size bytes; a reading stream is filled at once below.
  s->buffer = static_cast<unsigned char*>(EIalloc(IObuffer_size));
  if (!s->buffer) {
    s->error = ENOMEM;
    ::close(s->fd);
    s->fd = -1;
    return false;
  }
  s->open = 1;
  if (direction == IOwrite) {
    s->limit = IObuffer_size;
    return true;
  }
  refill(s);
  if (s->limit > 0) return true;
  // An empty file is no stream to read.
  IOclose(s);
  return false;
}

bool IOopen_descriptor(IOstream* s, int fd) {
  // Opens an existing descriptor for writing only. When the buffer cannot be allocated, the
  // descriptor is left open; after a successful open, IOclose closes it.
  if (!FW_ASSERT(s && fd >= 0)) return false;
  *s = IOstream{};
  s->kind = IOkind_file;
  s->direction = IOwrite;
  s->fd = fd;
  s->buffer = static_cast<unsigned char*>(EIalloc(IObuffer_size));
  if (!s->buffer) {
    s->error = ENOMEM;
    s->fd = -1;
    return false;
  }
  s->open = 1;
  s->limit = IObuffer_size;
  return true;
}

int IOsync(IOstream* s) {
  // Flushes the buffer, then asks the system to commit the file; a non-zero result from EIsync_fd
  // becomes the error.
  if (!FW_ASSERT(s && s->open && s->kind == IOkind_file && s->direction == IOwrite)) return 0;
  if (!flush_buffer(s)) return 0;
  if (int e = EIsync_fd(s->fd)) {
    s->error = e;
    return 0;
  }
  return 1;
}

bool IOopen_memory(IOstream* s, void* block, int direction) {
  if (!FW_ASSERT(s && (direction == IOread || direction == IOwrite))) return false;
  *s = IOstream{};
  s->kind = IOkind_memory;
  s->direction = direction;
  // Reading borrows the caller's block, with its length taken from EIblock_size. Writing allocates
  // a block of the stream's own, kept until IOrelease or IOmemory_block.
  if (direction == IOread) {
    if (!block) return false;
    s->block = static_cast<unsigned char*>(block);
    s->limit = static_cast<long>(EIblock_size(block));
  } else {
    s->block = static_cast<unsigned char*>(EIalloc(IOinitial_block));
    if (!s->block) {
      s->error = ENOMEM;
      return false;
    }
    s->owns_block = true;
    s->limit = IOinitial_block;
    s->grow = IOmin_growth;
  }
  s->open = 1;
  return true;
}

bool IOopen_bytes(IOstream* s, const void* data, long size) {
  // Borrows data for reading without copying it; a size of 0 with no data gives a stream whose
  // first read fails.
  if (!FW_ASSERT(s && size >= 0 && (data || size == 0))) return false;
  *s = IOstream{};
  s->kind = IOkind_memory;
  s->direction = IOread;
  s->block = static_cast<unsigned char*>(const_cast<void*>(data));
  s->limit = size;
  s->open = 1;
  return true;
}

bool IOopen_resource(IOstream* s, int id) {
  if (!FW_ASSERT(s != nullptr)) return false;
  *s = IOstream{};
  // The first registered text with this id is read in place, and the grow field keeps the id.
  // Without a match the stream stays zeroed and not open.
  for (const Resource& r : resources()) {
    if (r.id != id) continue;
    s->kind = IOkind_resource;
    s->direction = IOread;
    s->block = reinterpret_cast<unsigned char*>(const_cast<char*>(r.text));
    s->grow = id;
    s->limit = r.size;
    s->open = 1;
    return true;
  }
  return false;
}

int IOclose(IOstream* s) {
  if (!FW_ASSERT(s && s->open)) return 0;
  // Marked closed first, so even a failing close leaves the stream closed; the first error met is
  // the one kept.
  s->open = 0;
  int ok = 1;
  switch (s->kind) {
    case IOkind_file:
      if (s->direction == IOwrite && !flush_buffer(s)) ok = 0;
      if (s->fd >= 0) {
        int e = EIclose_fd(s->fd);
        if (e && ok) {
          s->error = e;
          ok = 0;
        }
      }
      s->fd = -1;
      EIfree(s->buffer);
      s->buffer = nullptr;
      break;
    // The block itself stays with the stream until IOrelease or IOmemory_block.
    case IOkind_memory:
      if (s->direction == IOwrite && s->block) {
        // The block keeps its whole capacity; a reader meets zeros after the
        // data and takes the first zero record number for the end.
        std::memset(s->block + s->pos_a, 0, static_cast<size_t>(s->limit - s->pos_a));
      }
      break;
    case IOkind_resource:
      break;
    default:
      FW_ASSERT(false);
      ok = 0;
  }
  return ok;
}

void IOrelease(IOstream* s) {
  // Frees only a block the stream allocated itself; a borrowed block is just forgotten.
  if (!FW_ASSERT(s && !s->open && s->kind == IOkind_memory)) return;
  if (s->owns_block) EIfree(s->block);
  s->block = nullptr;
  s->owns_block = false;
}

void* IOmemory_block(IOstream* s) {
  // Hands the block to the caller, who frees it from now on; a later IOrelease then leaves it
  // alone. IOclose has zeroed its whole capacity past the data.
  if (!FW_ASSERT(s && !s->open && s->kind == IOkind_memory && s->owns_block)) return nullptr;
  s->owns_block = false;
  return s->block;
}

int IOwrite_bytes(IOstream* s, const void* bytes, long count) {
  // Text resources, closed streams and reading streams are refused with 0.
  if (!FW_ASSERT(s && s->open && s->direction == IOwrite && count >= 0)) return 0;
  const auto* p = static_cast<const unsigned char*>(bytes);
  int ok;
  switch (s->kind) {
    case IOkind_file: ok = file_write(s, p, count); break;
    case IOkind_memory: ok = memory_write(s, p, count); break;
    default:
      FW_ASSERT(false);  // text resources are read-only
      return 0;
  }
  // offset counts only bytes written successfully.
  if (ok) s->offset += count;
  return ok;
}

int IOread_bytes(IOstream* s, void* destination, long count) {
  // Returns 1 also for a stream that may not be read. On a short read the backend has already
  // added the bytes it did consume.
  if (!readable(s) || !FW_ASSERT(count >= 0)) return 1;
  auto* p = static_cast<unsigned char*>(destination);
  int r;
  switch (s->kind) {
    case IOkind_file: r = file_read(s, p, count); break;
    case IOkind_memory: r = memory_read(s, p, count); break;
    default: r = resource_read(s, p, count); break;
  }
  if (r == 0) s->offset += count;
  return r;
}

namespace {

// Returns 0 with a line, and 1 at the end of data or when the line does not fit. A last line
// without a line end still counts, and a zero byte also ends a line. With maximum 100, 99
// characters fit; a 100th cuts the line to 99 and returns 1.
int read_line(IOstream* s, char* buffer, long maximum, bool assert_on_long) {
  if (!FW_ASSERT(buffer && maximum > 0)) return 1;
  long i = 0;
  for (;;) {
    if (i >= maximum) {
      // No line end within the buffer.
      if (assert_on_long) FW_ASSERT(false);
      buffer[maximum - 1] = '\0';
      return 1;
    }
    char c;
    if (IOread_bytes(s, &c, 1) != 0) {
      if (i == 0) {
        buffer[0] = '\0';
        return 1;  // end of data
      }
      buffer[i] = '\0';
      return 0;
    }
    // A CR gives way to the byte after it (normally its LF), so that CR LF
    // and LF end a line alike.
    while (c == '\r') {
      // A CR as the very last byte ends the line with what was read.
      if (IOread_bytes(s, &c, 1) != 0) {
        buffer[i] = '\0';
        return 0;
      }
    }
    if (c == '\n' || c == '\0') {
      buffer[i] = '\0';
      return 0;
    }
    buffer[i++] = c;
  }
}

}  // namespace

// The plain variant asserts on an overlong line; the quiet one does not.
int IOread_line(IOstream* s, char* buffer, long maximum) { return read_line(s, buffer, maximum, true); }
int IOread_line_quiet(IOstream* s, char* buffer, long maximum) { return read_line(s, buffer, maximum, false); }

long IOsize(IOstream* s) {
  // Gives the size of the whole source, not of what is left: fstat for files, limit for memory and
  // resources, and -1 for writing streams.
  if (!FW_ASSERT(s && s->open)) return -1;
  if (s->direction != IOread) return -1;
  switch (s->kind) {
    case IOkind_file: {
      struct stat st;
      if (::fstat(s->fd, &st) != 0) {
        s->error = errno;
        return -1;
      }
      return static_cast<long>(st.st_size);
    }
    case IOkind_memory:
    case IOkind_resource:
      return s->limit;
    default:
      FW_ASSERT(false);
      return -1;
  }
}

bool IOseek(IOstream* s, long offset) {
  // Works on reading files only. The buffer is refilled from the new position and offset is set to
  // it; false when nothing lies there, such as at or beyond the end.
  if (!FW_ASSERT(s && s->open && s->kind == IOkind_file && s->direction == IOread && offset >= 0)) return false;
  if (::lseek(s->fd, offset, SEEK_SET) < 0) {
    s->error = errno;
    return false;
  }
  refill(s);
  s->offset = offset;
  return s->limit > 0;
}

// --- text resources --------------------------------------------------------------

void IOadd_text_resource(int id, const char* text, long size) {
  // Only the pointer is kept, so the text must stay valid while registered. An earlier
  // registration with the same id is replaced.
  if (!FW_ASSERT(text && size >= 0)) return;
  IOremove_text_resource(id);
  resources().push_back({id, text, size});
}

void IOremove_text_resource(int id) {
  auto& r = resources();
  // Removes the first match. Since IOadd_text_resource removes before adding, there is at most
  // one.
  for (size_t i = 0; i < r.size(); ++i)
    if (r[i].id == id) {
      r.erase(r.begin() + static_cast<long>(i));
      return;
    }
}

// --- typed primitives ------------------------------------------------------------

int IOwrite_int(IOstream* s, int enc, int32_t value) { return write_short(s, enc, value, "Int"); }
// Int and Flag read alike: after_label accepts any label word, so either reads the other's text
// form.
int IOread_int(IOstream* s, int enc, int32_t* value) { return read_short(s, enc, value); }
int IOwrite_flag(IOstream* s, int enc, int32_t value) { return write_short(s, enc, value, "Flag"); }
int IOread_flag(IOstream* s, int enc, int32_t* value) { return read_short(s, enc, value); }

int IOwrite_bool(IOstream* s, int enc, int32_t value) {
  switch (enc) {
    // The binary form is the same 16 bits as Int; the text form is "#t" or "#f".
    case IObinary: return write_binary(s, static_cast<int16_t>(static_cast<uint16_t>(value)));
    case IOtext: return write_text(s, "(Bool () #%c)\n", value ? 't' : 'f');
    default: return bad_encoding();
  }
}

int IOread_bool(IOstream* s, int enc, int32_t* value) {
  switch (enc) {
    case IObinary: return read_short(s, enc, value);
    case IOtext: {
      char line[kTextLine];
      if (read_text_line(s, line, sizeof line)) return 1;
      const char* p = after_label(line);
      // Any character after '#' other than 'f' reads as true, so "(Bool () #x)" gives 1.
      if (!p || p[0] != '#' || !p[1] || p[2] != ')') return 1;
      *value = p[1] != 'f';
      return 0;
    }
    default: return bad_encoding();
  }
}

int IOwrite_pointer(IOstream* s, int enc, uint32_t value) {
  switch (enc) {
    // Only the low 16 bits are kept in both forms: 0x12345 is stored as 9029.
    case IObinary: return write_binary(s, static_cast<uint16_t>(value));
    // Decimal both ways, so that the text form reads back what it wrote.
    case IOtext: return write_text(s, "(Pointer () %u)\n", static_cast<unsigned>(value & 0xFFFFu));
    default: return bad_encoding();
  }
}

int IOread_pointer(IOstream* s, int enc, uint32_t* value) {
  switch (enc) {
    case IObinary: {
      uint16_t v;
      if (read_binary(s, &v)) return 1;
      *value = v;
      return 0;
    }
    case IOtext: {
      long long v;
      // Text accepts 0 to 65535, the same range that can be written.
      if (read_text_integer(s, 0, 0xFFFF, &v)) return 1;
      *value = static_cast<uint32_t>(v);
      return 0;
    }
    default: return bad_encoding();
  }
}

int IOwrite_null_pointer(IOstream* s, int enc) { return IOwrite_pointer(s, enc, 0); }

int IOwrite_long(IOstream* s, int enc, int32_t value) {
  switch (enc) {
    case IObinary: return write_binary(s, value);
    // Long keeps all 32 bits in both forms, unlike Int.
    case IOtext: return write_text(s, "(Long () %" PRId32 ")\n", value);
    default: return bad_encoding();
  }
}

int IOread_long(IOstream* s, int enc, int32_t* value) {
  switch (enc) {
    case IObinary: return read_binary(s, value);
    case IOtext: {
      long long v;
      if (read_text_integer(s, INT32_MIN, INT32_MAX, &v)) return 1;
      *value = static_cast<int32_t>(v);
      return 0;
    }
    default: return bad_encoding();
  }
}

int IOwrite_uns_long(IOstream* s, int enc, uint32_t value) {
  switch (enc) {
    case IObinary: return write_binary(s, value);
    case IOtext: return write_text(s, "(unsLong () %" PRIu32 ")\n", value);
    default: return bad_encoding();
  }
}

int IOread_uns_long(IOstream* s, int enc, uint32_t* value) {
  switch (enc) {
    case IObinary: return read_binary(s, value);
    case IOtext: {
      long long v;
      // Text accepts 0 to UINT32_MAX, so a leading minus sign fails the range test.
      if (read_text_integer(s, 0, UINT32_MAX, &v)) return 1;
      *value = static_cast<uint32_t>(v);
      return 0;
    }
    default: return bad_encoding();
  }
}

int IOwrite_float(IOstream* s, int enc, double value) {
  switch (enc) {
    case IObinary: return write_binary(s, value);
    // Text keeps 10 significant digits, so 1.0/3 is written as "(Float () (0.3333333333))" and
    // reads back slightly different; binary keeps every bit.
    case IOtext: return write_text(s, "(Float () (%.10g))\n", value);
    default: return bad_encoding();
  }
}

int IOread_float(IOstream* s, int enc, double* value) {
  switch (enc) {
    case IObinary: return read_binary(s, value);
    case IOtext: {
      char line[kTextLine];
      if (read_text_line(s, line, sizeof line)) return 1;
      const char* p = after_label(line);
      // Expects "(" label " () (" number "))", with nothing between the number and the two closing
      // parentheses.
      if (!p || *p != '(') return 1;
      char* end = nullptr;
      double v = std::strtod(p + 1, &end);
      if (end == p + 1 || std::strncmp(end, "))", 2) != 0) return 1;
      *value = v;
      return 0;
    }
    default: return bad_encoding();
  }
}

int IOwrite_record_number(IOstream* s, int enc, uint32_t number) {
  switch (enc) {
    case IObinary: return write_binary(s, number);
    // Decimal, like the Pointer form, so that it reads back.
    case IOtext: return write_text(s, "(Gen_obj (%" PRIu32 "))\n", number);
    default: return bad_encoding();
  }
}

int IOwrite_null_gen_obj(IOstream* s, int enc) { return IOwrite_record_number(s, enc, 0); }

int IOread_gen_obj(IOstream* s, int enc, uint32_t* number) {
  switch (enc) {
    case IObinary: return read_binary(s, number);
    case IOtext: {
      char line[kTextLine];
      if (read_text_line(s, line, sizeof line) || !line[0]) return 1;  // an empty line ends the records
      const char* p = line;
      // Any word may stand as the label before " ("; the number must be followed directly by "))".
      if (*p++ != '(') return 1;
      while (*p && *p != ' ') ++p;
      if (std::strncmp(p, " (", 2) != 0) return 1;
      long long v;
      if (!parse_integer(p + 2, "))", 0, UINT32_MAX, &v)) return 1;
      *number = static_cast<uint32_t>(v);
      return 0;
    }
    default: return bad_encoding();
  }
}

int IOwrite_string(IOstream* s, int enc, const char* text, long length) {
  if (!text) text = "";
  // A null text is written as empty, and a negative length means up to the first zero byte. More
  // than 32767 bytes is refused.
  if (length < 0) length = static_cast<long>(std::strlen(text));
  if (!FW_ASSERT(length <= INT16_MAX)) return 0;
  switch (enc) {
    case IObinary: {
      if (!write_binary(s, static_cast<int16_t>(length))) return 0;
      if (!IOwrite_bytes(s, text, length)) return 0;
      const char nul = '\0';
      return IOwrite_bytes(s, &nul, 1);
    }
    case IOtext:
      // "abc" becomes "(string () 3\nabc)\n". The length governs reading, so the bytes may hold
      // line ends or ')'.
      if (!write_text(s, "(string () %ld\n", length)) return 0;
      if (!IOwrite_bytes(s, text, length)) return 0;
      return IOwrite_bytes(s, ")\n", 2);
    default: return bad_encoding();
  }
}

int IOread_string(IOstream* s, int enc, char* buffer, long capacity, long* length) {
  // capacity must exceed the length to leave room for the terminator.
  if (!FW_ASSERT(buffer && capacity > 0)) return 1;
  long n;
  switch (enc) {
    case IObinary: {
      int16_t l;
      if (read_binary(s, &l) || l < 0 || l >= capacity) return 1;
      n = l;
      // Reads the text and its stored zero together; a missing terminator or a zero inside the
      // text fails.
      if (IOread_bytes(s, buffer, n + 1) != 0) return 1;
      if (buffer[n] != '\0' || std::memchr(buffer, '\0', static_cast<size_t>(n))) return 1;
      break;
    }
    case IOtext: {
      char line[kStringLine];
      if (read_text_line(s, line, sizeof line)) return 1;
      // The third blank-separated token is the length.
      const char* p = line;
      for (int token = 0; token < 2; ++token) {
        while (*p && *p != ' ') ++p;
        while (*p == ' ') ++p;
      }
      long long l;
      // Neither of the first two tokens is checked. The length must be 0 to 32767 and below
      // capacity, and anything may follow it on the line.
      if (!parse_integer(p, "", 0, INT16_MAX, &l) || l >= capacity) return 1;
      n = static_cast<long>(l);
      // Exactly n raw bytes follow the header line, and a zero among them fails.
      if (IOread_bytes(s, buffer, n) != 0 || std::memchr(buffer, '\0', static_cast<size_t>(n))) return 1;
      buffer[n] = '\0';
      char rest[kStringLine];
      // After the bytes, the rest of the line must be exactly ")".
      if (IOread_line_quiet(s, rest, sizeof rest) != 0 || std::strcmp(rest, ")") != 0) return 1;
      break;
    }
    default: return bad_encoding();
  }
  if (length) *length = n;
  return 0;
}

int IOwrite_function(IOstream* s, int enc, const char* name) {
  if (!name) name = "";
  switch (enc) {
    case IObinary: return IOwrite_string(s, enc, name);
    // "abc" is written "(function () 3 abc)"; binary uses the string form.
    case IOtext: return write_text(s, "(function () %zu %s)\n", std::strlen(name), name);
    default: return bad_encoding();
  }
}

int IOread_function_name(IOstream* s, int enc, char* buffer, long capacity) {
  switch (enc) {
    case IObinary: return IOread_string(s, enc, buffer, capacity, nullptr);
    case IOtext: {
      char line[kTextLine];
      if (read_text_line(s, line, sizeof line)) return 1;
      const char* p = after_label(line);
      long long l;
      char* end = nullptr;
      if (!p) return 1;
      errno = 0;
      l = std::strtoll(p, &end, 10);
      // Exactly one blank must follow the length, and the length must be below capacity.
      if (end == p || errno == ERANGE || l < 0 || l >= capacity || *end != ' ') return 1;
      ++end;
      // The name must fill the line exactly up to a closing ')', so "(function () 3 abc)" passes
      // and "(function () 3 abcd)" fails.
      if (static_cast<long long>(std::strlen(end)) != l + 1 || end[l] != ')') return 1;
      std::memcpy(buffer, end, static_cast<size_t>(l));
      buffer[l] = '\0';
      return 0;
    }
    default: return bad_encoding();
  }
}
