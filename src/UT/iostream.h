// Stream I/O: one byte stream over disk files, growable memory blocks and the
// built-in text resources, and the typed primitives that every file format
// writes and reads through it.
//
// Sections:
//   streams           IOopen_file, IOopen_memory, IOopen_bytes, IOopen_resource,
//                     IOclose, IOrelease, byte and line transfer, size, seek
//   text resources    IOadd_text_resource
//   typed primitives  Int, Flag, Bool, Pointer, Long, unsLong, Float, record
//                     numbers, string and function names, each in binary or
//                     text form (records by reference: DB/record_io.h)
//
// Two success conventions, kept from the byte transfers into the primitives:
// writers return 1 when the bytes went out and 0 when they did not; readers
// return 0 on success and nonzero on failure. An invalid encoding selector is
// an assertion and gives -1 from either. The stream itself shows no message;
// on a failed system call it keeps the error number in `error` for the
// caller's message.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>


// Backends.
enum : int { IOkind_file = 0, IOkind_memory = 4, IOkind_resource = 5 };
// Directions.
enum : int { IOread = 2, IOwrite = 4 };
// Encoding selector of the typed primitives.
enum : int { IOtext = 1, IObinary = 2 };

// The disk-file transfer buffer. 64 KiB rather than a few hundred bytes: a
// large drawing then takes a few hundred system calls to save or read, not
// tens of thousands.
constexpr long IObuffer_size = 65536;
constexpr long IOinitial_block = 768;  // a new memory block
constexpr long IOmin_growth = 128;     // least growth of a memory block

struct IOstream {
  int kind = -1;
  int direction = 0;
  int open = 0;
  int fd = -1;                       // disk file
  unsigned char* buffer = nullptr;   // disk file: the transfer buffer
  unsigned char* block = nullptr;    // memory block; text resource: its text
  long grow = 0;                     // memory block: least growth; text resource: its id
  long pos_a = 0;                    // memory block: write position; text resource: read cursor
  long pos_b = 0;                    // disk file: fill level or read cursor; memory block: read position
  long limit = 0;                    // disk file: capacity or bytes valid; memory block: capacity or size;
                                     // text resource: its size
  long offset = 0;                   // bytes read or written since the stream was opened
  int error = 0;                     // error number of the last failed system call, 0 for none
  bool owns_block = false;           // a memory block this stream allocated
};

// ---------------------------------------------------------------------------
// Streams.

// read: opens an existing file and fills the buffer; false when the file
// cannot be opened or holds no byte. write: creates or truncates the file;
// false when it cannot be created (`error` tells why) or the buffer cannot
// be had.
bool IOopen_file(IOstream* s, const char* path, int direction);
// A writing stream on a file the caller opened (a save's temporary file);
// the stream closes it. False when the buffer cannot be had (the caller
// still owns the descriptor then).
bool IOopen_descriptor(IOstream* s, int fd);
// Writing disk file: the buffer goes out and the file's data is synced to
// the disk. 1 on success, 0 otherwise (`error` tells why).
int IOsync(IOstream* s);
// read: wraps a block from EIalloc, whose size is its limit. write: a new
// block of 768 bytes, owned by the stream until the caller takes it with
// IOmemory_block. False when there is no block.
bool IOopen_memory(IOstream* s, void* block, int direction);
// Reading view of `size` bytes that the caller keeps (fuzzers, tests, the
// clipboard's bytes).
bool IOopen_bytes(IOstream* s, const void* data, long size);
// The built-in text resource `id`, for reading; false when there is none.
bool IOopen_resource(IOstream* s, int id);
// Closes the stream. Writing a disk file, the buffer goes out first; 1 when
// everything was written and closed, 0 otherwise (`error` tells why), so
// that a save never reports success over a short file. A memory block being
// written gets its whole capacity, zero after the write position.
int IOclose(IOstream* s);
// Frees the block of a closed memory stream (an abandoned transfer).
void IOrelease(IOstream* s);
// The block of a closed memory stream that was written; the caller owns it
// from now on (free it with EIfree). Its size is EIblock_size.
void* IOmemory_block(IOstream* s);

// 1 on success, 0 on failure.
int IOwrite_bytes(IOstream* s, const void* bytes, long count);
// 0 on success, nonzero on a short read. Never reads outside a block.
int IOread_bytes(IOstream* s, void* destination, long count);
// One text line without its end (CR LF and LF alike) into `buffer`, at most
// `maximum` bytes with the terminator. 0 on success, 1 at the end of data.
// A line longer than the buffer is an assertion and gives 1.
int IOread_line(IOstream* s, char* buffer, long maximum);
// The same without the assertion: a line too long is plain failure (1), as
// for text that comes from outside.
int IOread_line_quiet(IOstream* s, char* buffer, long maximum);
// Reading stream: file length, block size or resource size; -1 for writing.
long IOsize(IOstream* s);
// Bytes read or written since the stream was opened.
inline long IOposition(const IOstream* s) { return s->offset; }
// Reading disk file: positions at `offset` and refills; true when bytes are
// available there.
bool IOseek(IOstream* s, long offset);

// ---------------------------------------------------------------------------
// Built-in text resources: the compiled-in texts the exporters and the macro
// library read line by line. The module that embeds one registers it at
// start-up. The text may end before `size` at a NUL or a Ctrl-Z.

void IOadd_text_resource(int id, const char* text, long size);
void IOremove_text_resource(int id);

// ---------------------------------------------------------------------------
// Typed primitives. Binary forms are little-endian without padding; the text
// forms are one parenthesised line each and need only read back through
// their own readers.

// The byte-order hook every binary value passes through on its way to and
// from a file: nothing on this little-endian platform; a big-endian port
// swaps here.
inline void IObyte_order(void* bytes, size_t n) {
  if constexpr (std::endian::native == std::endian::big) {
    auto* b = static_cast<unsigned char*>(bytes);
    std::reverse(b, b + n);
  } else {
    (void)bytes;
    (void)n;
  }
}

int IOwrite_int(IOstream* s, int enc, int32_t value);   // 2 bytes
int IOread_int(IOstream* s, int enc, int32_t* value);   // sign-extended
int IOwrite_flag(IOstream* s, int enc, int32_t value);  // 2 bytes
int IOread_flag(IOstream* s, int enc, int32_t* value);  // sign-extended
int IOwrite_bool(IOstream* s, int enc, int32_t value);  // 2 bytes, its 16-bit value
int IOread_bool(IOstream* s, int enc, int32_t* value);  // sign-extended
// The low 16 bits, read back zero-extended.
int IOwrite_pointer(IOstream* s, int enc, uint32_t value);
int IOread_pointer(IOstream* s, int enc, uint32_t* value);
int IOwrite_null_pointer(IOstream* s, int enc);
int IOwrite_long(IOstream* s, int enc, int32_t value);  // 4 bytes
int IOread_long(IOstream* s, int enc, int32_t* value);
int IOwrite_uns_long(IOstream* s, int enc, uint32_t value);
int IOread_uns_long(IOstream* s, int enc, uint32_t* value);
int IOwrite_float(IOstream* s, int enc, double value);  // 8 bytes
int IOread_float(IOstream* s, int enc, double* value);
// A record by its number (DB/record_io.h turns records into numbers); the
// null record is 0.
int IOwrite_record_number(IOstream* s, int enc, uint32_t number);
int IOwrite_null_gen_obj(IOstream* s, int enc);
int IOread_gen_obj(IOstream* s, int enc, uint32_t* number);
// A string: 2-byte length L, the L characters and a NUL. `length` -1 takes
// the text's own. Texts of more than 32767 characters cannot be stored
// (assertion, 0).
int IOwrite_string(IOstream* s, int enc, const char* text, long length = -1);
// Reads a string into `buffer` of `capacity` bytes (room for the NUL
// included); `*length` gets L. A string that does not fit, or whose bytes are
// not L characters without a NUL followed by a NUL, is a failure.
int IOread_string(IOstream* s, int enc, char* buffer, long capacity, long* length);
// A built-in function, by its name.
int IOwrite_function(IOstream* s, int enc, const char* name);
int IOread_function_name(IOstream* s, int enc, char* buffer, long capacity);
