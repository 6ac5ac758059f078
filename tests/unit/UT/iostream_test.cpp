// Stream I/O: the buffered disk file, memory blocks and text resources, line
// reading, and the typed primitives in binary and text form.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "EI/memory.h"
#include "UT/iostream.h"
#include "headless_host.h"

namespace {

// The stream layer knows no records: a test only clears the host's record
// and the injected memory faults.
struct Stream : testing::Test {
  // Clears the host record and any injected memory faults before each test. TearDown clears the
  // faults again, so a test that stops early does not leave a fault set for the next one.
  void SetUp() override {
    FWheadless().clear();
    EIreset_memory_faults();
  }
  void TearDown() override { EIreset_memory_faults(); }
};

// The process id keeps concurrent test runs from sharing temporary files.
std::string temp_path(const char* name) {
  return std::string(::testing::TempDir()) + "fw_iostream_" + std::to_string(::getpid()) + "_" + name;
}

// Returns -1 when stat fails, so a missing file is told apart from one of size 0.
long file_size(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Writes with `write` into a memory block, then reads it back through a
// reading stream over the block's bytes.
struct Memory_round_trip {
  IOstream out;
  std::vector<unsigned char> bytes;
  IOstream in;

  template <class Write>
  explicit Memory_round_trip(Write write) {
    // With no block given, the writing stream allocates its own.
    IOopen_memory(&out, nullptr, IOwrite);
    write(&out);
    // pos_a is read before close because it is the number of bytes written; the closed block is
    // larger (see the capacity test), so only the first n bytes are copied.
    long n = out.pos_a;
    IOclose(&out);
    auto* block = static_cast<unsigned char*>(IOmemory_block(&out));
    bytes.assign(block, block + n);
    // The block is freed once copied; in then reads from bytes, which this object owns for as long
    // as in is open.
    EIfree(block);
    IOopen_bytes(&in, bytes.data(), static_cast<long>(bytes.size()));
  }
  ~Memory_round_trip() {
    // Closes in only if it is still open.
    if (in.open) IOclose(&in);
  }
};

// --- binary form ------------------------------------------------------------------

TEST_F(Stream, SixteenBitPrimitivesKeepTheLowBitsAndSignExtendExceptPointer) {
  // Int, Flag, Bool and Pointer take 2 bytes each in binary form and keep the low 16 bits. The
  // first three sign-extend and Pointer does not: 40000 is 0x9C40, which comes back as 40000 -
  // 65536 = -25536 or as 40000, and 65543 comes back as 7.
  struct Case {
    int32_t written;
    int32_t as_int;      // Int, Flag, Bool read back
    uint32_t as_pointer; // Pointer read back
  };
  const Case cases[] = {
      {0, 0, 0},           {1, 1, 1},          {-1, -1, 0xFFFF},     {32767, 32767, 32767},
      {40000, -25536, 40000}, {-32768, -32768, 0x8000}, {65536 + 7, 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    Memory_round_trip t([&](IOstream* s) {
      EXPECT_EQ(IOwrite_int(s, IObinary, c.written), 1);
      EXPECT_EQ(IOwrite_flag(s, IObinary, c.written), 1);
      EXPECT_EQ(IOwrite_bool(s, IObinary, c.written), 1);
      EXPECT_EQ(IOwrite_pointer(s, IObinary, static_cast<uint32_t>(c.written)), 1);
    });
    // Four 2-byte values make 8 bytes, with nothing between them.
    ASSERT_EQ(t.bytes.size(), 8u);
    int32_t i = 0, f = 0, b = 0;
    uint32_t p = 0;
    // Reads return 0 on success, while writes return 1.
    EXPECT_EQ(IOread_int(&t.in, IObinary, &i), 0);
    EXPECT_EQ(IOread_flag(&t.in, IObinary, &f), 0);
    EXPECT_EQ(IOread_bool(&t.in, IObinary, &b), 0);
    EXPECT_EQ(IOread_pointer(&t.in, IObinary, &p), 0);
    EXPECT_EQ(i, c.as_int);
    EXPECT_EQ(f, c.as_int);
    EXPECT_EQ(b, c.as_int);
    EXPECT_EQ(p, c.as_pointer);
  }
}

TEST_F(Stream, BinaryValuesAreLittleEndianWithoutPadding) {
  Memory_round_trip t([](IOstream* s) {
    IOwrite_int(s, IObinary, 0x0102);
    IOwrite_long(s, IObinary, 0x01020304);
    IOwrite_uns_long(s, IObinary, 0xA0B0C0D0u);
    IOwrite_float(s, IObinary, 1.0);
    IOwrite_record_number(s, IObinary, 7);
    IOwrite_null_gen_obj(s, IObinary);
    IOwrite_null_pointer(s, IObinary);
  });
  const std::vector<unsigned char> expected = {
      0x02, 0x01,                                      // Int
      0x04, 0x03, 0x02, 0x01,                          // Long
      0xD0, 0xC0, 0xB0, 0xA0,                          // unsLong
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,  // Float 1.0
      0x07, 0x00, 0x00, 0x00,                          // Gen_obj 7
      0x00, 0x00, 0x00, 0x00,                          // Gen_obj of none
      0x00, 0x00,                                      // Pointer of none
  };
  EXPECT_EQ(t.bytes, expected);
  int32_t i, l;
  uint32_t u, n, z;
  double d;
  EXPECT_EQ(IOread_int(&t.in, IObinary, &i), 0);
  EXPECT_EQ(IOread_long(&t.in, IObinary, &l), 0);
  EXPECT_EQ(IOread_uns_long(&t.in, IObinary, &u), 0);
  EXPECT_EQ(IOread_float(&t.in, IObinary, &d), 0);
  EXPECT_EQ(IOread_gen_obj(&t.in, IObinary, &n), 0);
  EXPECT_EQ(IOread_gen_obj(&t.in, IObinary, &z), 0);
  EXPECT_EQ(i, 0x0102);
  EXPECT_EQ(l, 0x01020304);
  EXPECT_EQ(u, 0xA0B0C0D0u);
  EXPECT_EQ(d, 1.0);
  EXPECT_EQ(n, 7u);
  EXPECT_EQ(z, 0u);
  // Reading the Pointer as an Int takes its 2 bytes; the next Int read finds no data and fails.
  EXPECT_EQ(IOread_int(&t.in, IObinary, &i), 0);  // the Pointer's 2 bytes, then the end
  EXPECT_NE(IOread_int(&t.in, IObinary, &i), 0);
}

// A binary string is a 2-byte length, the characters and a NUL, so "" takes three zero bytes; a
// function name is written in the same layout.
TEST_F(Stream, StringsAreLengthCharactersAndNul) {
  Memory_round_trip t([](IOstream* s) {
    IOwrite_string(s, IObinary, "");
    IOwrite_string(s, IObinary, "ab\ncd");
    IOwrite_function(s, IObinary, "sin");
  });
  const std::vector<unsigned char> expected = {0, 0, 0, 5, 0, 'a', 'b', '\n', 'c', 'd', 0, 3, 0, 's', 'i', 'n', 0};
  EXPECT_EQ(t.bytes, expected);
  char buf[16];
  long n = -1;
  // n receives the length without the NUL.
  EXPECT_EQ(IOread_string(&t.in, IObinary, buf, sizeof buf, &n), 0);
  EXPECT_EQ(n, 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(IOread_string(&t.in, IObinary, buf, sizeof buf, &n), 0);
  EXPECT_EQ(n, 5);
  EXPECT_STREQ(buf, "ab\ncd");
  EXPECT_EQ(IOread_function_name(&t.in, IObinary, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "sin");
}

// A string must fit its buffer and be exactly L characters then a NUL.
TEST_F(Stream, StringsThatDoNotFitOrLieAboutTheirLengthFail) {
  // capacity is the buffer size passed to the read: with length 5 it needs 6 bytes, so 5 fails.
  struct Case {
    std::vector<unsigned char> bytes;
    long capacity;
  };
  const Case cases[] = {
      {{5, 0, 'a', 'b', 'c', 'd', 'e', 0}, 5},    // no room for the NUL
      {{2, 0, 'a', 'b', 'c'}, 16},                // no NUL after the characters
      {{3, 0, 'a', 0, 'c', 0}, 16},               // a NUL among them
      {{0xFF, 0xFF, 'a', 0}, 16},                 // a negative length
      {{9, 0, 'a', 'b', 0}, 16},                  // longer than the data
  };
  for (const Case& c : cases) {
    IOstream s;
    IOopen_bytes(&s, c.bytes.data(), static_cast<long>(c.bytes.size()));
    char buf[16];
    long n;
    // Each malformed or oversized string makes the read return nonzero.
    EXPECT_NE(IOread_string(&s, IObinary, buf, c.capacity, &n), 0);
    IOclose(&s);
  }
}

// --- text form ----------------------------------------------------------------------

TEST_F(Stream, TextFormsReadBackWhatTheyWrote) {
  // In text form each value is one line, "(Type () value)". A nonzero Bool is written as #t, a
  // Float's value sits in its own parentheses, a Gen_obj has no empty "()", and a string gives its
  // length, a newline and then its characters.
  Memory_round_trip t([](IOstream* s) {
    IOwrite_int(s, IOtext, -12);
    IOwrite_flag(s, IOtext, 0x7FFF);
    IOwrite_bool(s, IOtext, 5);
    IOwrite_bool(s, IOtext, 0);
    IOwrite_pointer(s, IOtext, 0xFFFF);
    IOwrite_long(s, IOtext, -100000);
    IOwrite_uns_long(s, IOtext, 4000000000u);
    IOwrite_float(s, IOtext, 2.5);
    IOwrite_record_number(s, IOtext, 0);
    IOwrite_record_number(s, IOtext, 123456);
    IOwrite_string(s, IOtext, "two\nlines");
    IOwrite_function(s, IOtext, "cos");
  });
  std::string text(t.bytes.begin(), t.bytes.end());
  EXPECT_EQ(text,
            "(Int () -12)\n(Flag () 32767)\n(Bool () #t)\n(Bool () #f)\n(Pointer () 65535)\n"
            "(Long () -100000)\n(unsLong () 4000000000)\n(Float () (2.5))\n(Gen_obj (0))\n(Gen_obj (123456))\n"
            "(string () 9\ntwo\nlines)\n(function () 3 cos)\n");
  int32_t i, f, b1, b0, l;
  uint32_t p, u, g0, g;
  double d;
  char buf[32];
  long n;
  EXPECT_EQ(IOread_int(&t.in, IOtext, &i), 0);
  EXPECT_EQ(IOread_flag(&t.in, IOtext, &f), 0);
  EXPECT_EQ(IOread_bool(&t.in, IOtext, &b1), 0);
  EXPECT_EQ(IOread_bool(&t.in, IOtext, &b0), 0);
  EXPECT_EQ(IOread_pointer(&t.in, IOtext, &p), 0);
  EXPECT_EQ(IOread_long(&t.in, IOtext, &l), 0);
  EXPECT_EQ(IOread_uns_long(&t.in, IOtext, &u), 0);
  EXPECT_EQ(IOread_float(&t.in, IOtext, &d), 0);
  EXPECT_EQ(IOread_gen_obj(&t.in, IOtext, &g0), 0);
  EXPECT_EQ(IOread_gen_obj(&t.in, IOtext, &g), 0);
  EXPECT_EQ(IOread_string(&t.in, IOtext, buf, sizeof buf, &n), 0);
  EXPECT_STREQ(buf, "two\nlines");
  EXPECT_EQ(IOread_function_name(&t.in, IOtext, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "cos");
  EXPECT_EQ(i, -12);
  EXPECT_EQ(f, 0x7FFF);
  // A Bool written from 5 reads back as 1.
  EXPECT_EQ(b1, 1);
  EXPECT_EQ(b0, 0);
  EXPECT_EQ(p, 0xFFFFu);
  EXPECT_EQ(l, -100000);
  EXPECT_EQ(u, 4000000000u);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(g0, 0u);
  EXPECT_EQ(g, 123456u);
  // The end of the data: an empty line ends a record stream.
  EXPECT_NE(IOread_gen_obj(&t.in, IOtext, &g), 0);
}

TEST_F(Stream, FloatTextHasTenSignificantDigits) {
  // 1/3 comes out with ten significant digits, all after the leading zero.
  Memory_round_trip t([](IOstream* s) { IOwrite_float(s, IOtext, 1.0 / 3.0); });
  EXPECT_EQ(std::string(t.bytes.begin(), t.bytes.end()), "(Float () (0.3333333333))\n");
}

TEST_F(Stream, MalformedTextFailsWithoutAnAssertion) {
  const std::string long_line(300, 'x');
  // The cases are an empty line, a missing opening parenthesis, a word for the number, a missing
  // "()", a number that needs more than 32 bits, and a 300-character line with no newline.
  const char* lines[] = {"", "Int () 5)\n", "(Int () five)\n", "(Int 5)\n", "(Int () 99999999999)\n",
                         long_line.c_str()};
  for (const char* line : lines) {
    IOstream s;
    IOopen_bytes(&s, line, static_cast<long>(std::strlen(line)));
    int32_t v;
    EXPECT_NE(IOread_int(&s, IOtext, &v), 0) << line;
    IOclose(&s);
  }
  // None of these failures records message 4011.
  EXPECT_EQ(FWheadless().count(4011), 0);
}

TEST_F(Stream, AnInvalidEncodingIsAnAssertion) {
  IOstream s;
  IOopen_memory(&s, nullptr, IOwrite);
  // 3 and 0 are passed as encodings; each call returns -1 and adds one to the count of message
  // 4011, giving 2.
  EXPECT_EQ(IOwrite_int(&s, 3, 1), -1);
  int32_t v;
  EXPECT_EQ(IOread_int(&s, 0, &v), -1);
  EXPECT_EQ(FWheadless().count(4011), 2);
  IOclose(&s);
  // IOclose followed by IOrelease is the pair this file uses when the written block is not taken
  // with IOmemory_block.
  IOrelease(&s);
}

// --- disk files -----------------------------------------------------------------------

// The buffer is never left full: a write of one byte less than its size
// stays in it, a write of its size goes through the flush and to the file.
TEST_F(Stream, AWriteThatWouldFillTheBufferGoesStraightToTheFile) {
  // With n = size - 1 nothing reaches the file before close; with n = size the whole buffer is on
  // disk before close. Both have n bytes after close.
  for (long n : {IObuffer_size - 1, IObuffer_size}) {
    std::string path = temp_path("buffer");
    IOstream s;
    ASSERT_TRUE(IOopen_file(&s, path.c_str(), IOwrite));
    std::vector<char> bytes(static_cast<size_t>(n), 'x');
    EXPECT_EQ(IOwrite_bytes(&s, bytes.data(), n), 1);
    EXPECT_EQ(file_size(path), n < IObuffer_size ? 0 : IObuffer_size);
    EXPECT_EQ(IOclose(&s), 1);
    EXPECT_EQ(file_size(path), n);
    std::remove(path.c_str());
  }
}

TEST_F(Stream, ReadsCrossTheBufferAndSeekRefills) {
  std::string path = temp_path("read");
  // Two buffers plus 3000 bytes, filled with i*7 modulo 256, so a byte read from the wrong offset
  // shows up.
  std::vector<unsigned char> data(static_cast<size_t>(IObuffer_size) * 2 + 3000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7);
  {
    IOstream s;
    ASSERT_TRUE(IOopen_file(&s, path.c_str(), IOwrite));
    // Written in 100-byte pieces, so the buffer fills and is flushed several times.
    for (size_t at = 0; at < data.size(); at += 100)
      IOwrite_bytes(&s, data.data() + at, static_cast<long>(std::min<size_t>(100, data.size() - at)));
    ASSERT_EQ(IOclose(&s), 1);
  }
  const long n = static_cast<long>(data.size());
  IOstream s;
  ASSERT_TRUE(IOopen_file(&s, path.c_str(), IOread));
  EXPECT_EQ(IOsize(&s), n);
  std::vector<unsigned char> got(data.size());
  EXPECT_EQ(IOread_bytes(&s, got.data(), 10), 0);
  EXPECT_EQ(IOread_bytes(&s, got.data() + 10, IObuffer_size + 5), 0);  // beyond the buffer: direct
  // 10 + (IObuffer_size + 5) + the rest adds up to n, so all the data is read.
  EXPECT_EQ(IOread_bytes(&s, got.data() + 15 + IObuffer_size, n - 15 - IObuffer_size), 0);
  EXPECT_EQ(got, data);
  EXPECT_EQ(IOposition(&s), n);
  unsigned char c;
  // Reading at the end fails. Seeking to n - 1 works, but seeking to n itself is refused.
  EXPECT_NE(IOread_bytes(&s, &c, 1), 0);
  EXPECT_TRUE(IOseek(&s, n - 1));
  EXPECT_EQ(IOread_bytes(&s, &c, 1), 0);
  EXPECT_EQ(c, data.back());
  EXPECT_FALSE(IOseek(&s, n));
  IOclose(&s);
  std::remove(path.c_str());
}

TEST_F(Stream, MissingAndEmptyFilesDoNotOpenForReading) {
  IOstream s;
  EXPECT_FALSE(IOopen_file(&s, temp_path("missing").c_str(), IOread));
  // A missing file fails with ENOENT. An empty file also fails to open for reading, but with error
  // 0.
  EXPECT_EQ(s.error, ENOENT);
  std::string path = temp_path("empty");
  ASSERT_TRUE(IOopen_file(&s, path.c_str(), IOwrite));
  IOclose(&s);
  EXPECT_FALSE(IOopen_file(&s, path.c_str(), IOread));
  EXPECT_EQ(s.error, 0);
  std::remove(path.c_str());
  // Opening for writing in a directory that does not exist fails with ENOENT.
  EXPECT_FALSE(IOopen_file(&s, "/no/such/directory/file.fw", IOwrite));
  EXPECT_EQ(s.error, ENOENT);
}

// A full disk shows when the buffer goes out: at close, which reports it.
TEST_F(Stream, AFailedFlushAtCloseIsReported) {
  IOstream s;
  ASSERT_TRUE(IOopen_file(&s, "/dev/full", IOwrite));
  // Three bytes stay in the buffer, so the write reports success; /dev/full refuses them only at
  // close, which returns 0 with ENOSPC.
  EXPECT_EQ(IOwrite_bytes(&s, "abc", 3), 1);
  EXPECT_EQ(IOclose(&s), 0);
  EXPECT_EQ(s.error, ENOSPC);
  ASSERT_TRUE(IOopen_file(&s, "/dev/full", IOwrite));
  std::vector<char> big(static_cast<size_t>(IObuffer_size), 'x');
  // A write of a full buffer's size skips the buffer and fails at once.
  EXPECT_EQ(IOwrite_bytes(&s, big.data(), IObuffer_size), 0);  // straight to the file
  EXPECT_EQ(s.error, ENOSPC);
  IOclose(&s);
}

// --- memory blocks ---------------------------------------------------------------------

TEST_F(Stream, AClosedMemoryBlockHasItsCapacityWithZerosAfterTheData) {
  IOstream s;
  ASSERT_TRUE(IOopen_memory(&s, nullptr, IOwrite));
  EXPECT_EQ(IOwrite_bytes(&s, "0123456789", 10), 1);
  EXPECT_EQ(IOclose(&s), 1);
  auto* block = static_cast<unsigned char*>(IOmemory_block(&s));
  ASSERT_NE(block, nullptr);
  // The closed block is as large as IOinitial_block, not the 10 bytes written, and the bytes after
  // the data are zero.
  ASSERT_EQ(EIblock_size(block), static_cast<size_t>(IOinitial_block));
  EXPECT_EQ(std::memcmp(block, "0123456789", 10), 0);
  for (long i = 10; i < IOinitial_block; ++i) ASSERT_EQ(block[i], 0) << i;

  IOstream r;
  ASSERT_TRUE(IOopen_memory(&r, block, IOread));
  // Opened for reading, the block's size is its whole capacity.
  EXPECT_EQ(IOsize(&r), IOinitial_block);
  char ten[10];
  uint32_t next = 99;
  EXPECT_EQ(IOread_bytes(&r, ten, 10), 0);
  // Four bytes from the zero tail read as a Gen_obj give 0.
  EXPECT_EQ(IOread_gen_obj(&r, IObinary, &next), 0);
  EXPECT_EQ(next, 0u);  // the zero tail
  std::vector<char> rest(IOinitial_block);
  EXPECT_NE(IOread_bytes(&r, rest.data(), IOinitial_block), 0);  // never past the block
  IOclose(&r);
  EIfree(block);
}

TEST_F(Stream, AMemoryBlockGrowsByMoreThanTheWrite) {
  IOstream s;
  ASSERT_TRUE(IOopen_memory(&s, nullptr, IOwrite));
  std::vector<char> data(1000, 'a');
  // The first 700 bytes fit in the initial block, so the limit does not change.
  EXPECT_EQ(IOwrite_bytes(&s, data.data(), 700), 1);
  EXPECT_EQ(s.limit, IOinitial_block);
  EXPECT_EQ(IOwrite_bytes(&s, data.data(), 100), 1);
  // Here the position is 700 and n is 100, so 800 exceeds 128 and the limit grows by 800.
  EXPECT_EQ(s.limit, IOinitial_block + 800);  // grown by max(position + n, 128)
  IOclose(&s);
  IOrelease(&s);
}

// The capacity is the block's only when it really grew; nothing is written
// past the block.
TEST_F(Stream, AFailedGrowthKeepsTheCapacityAndReportsFailure) {
  IOstream s;
  ASSERT_TRUE(IOopen_memory(&s, nullptr, IOwrite));
  std::vector<char> data(1000, 'b');
  EXPECT_EQ(IOwrite_bytes(&s, data.data(), 700), 1);
  // Sets a memory fault so that the growth needed by the next write fails.
  EIset_fail_at(1);
  EXPECT_EQ(IOwrite_bytes(&s, data.data(), 100), 0);
  // After the failure the limit and position are unchanged and the error is ENOMEM.
  EXPECT_EQ(s.limit, IOinitial_block);
  EXPECT_EQ(s.pos_a, 700);
  EXPECT_EQ(s.error, ENOMEM);
  EIreset_memory_faults();
  // With the faults cleared, the same write grows the block and succeeds.
  EXPECT_EQ(IOwrite_bytes(&s, data.data(), 100), 1);
  EXPECT_EQ(s.pos_a, 800);
  IOclose(&s);
  IOrelease(&s);
}

// --- text resources and lines ------------------------------------------------------------

TEST_F(Stream, ATextResourceEndsAtCtrlZ) {
  // sizeof text - 1 leaves out the array's closing NUL. The Ctrl-Z byte ends line reading, but
  // IOsize still counts every byte.
  static const char text[] = "first\r\nsecond\x1A" "after the end\n";
  IOadd_text_resource(99001, text, sizeof text - 1);
  IOstream s;
  ASSERT_TRUE(IOopen_resource(&s, 99001));
  EXPECT_EQ(IOsize(&s), static_cast<long>(sizeof text - 1));
  char line[64];
  EXPECT_EQ(IOread_line(&s, line, sizeof line), 0);
  EXPECT_STREQ(line, "first");
  EXPECT_EQ(IOread_line(&s, line, sizeof line), 0);
  EXPECT_STREQ(line, "second");
  // The third line read returns 1 at the Ctrl-Z, and no byte after it can be read.
  EXPECT_EQ(IOread_line(&s, line, sizeof line), 1);
  char c;
  EXPECT_NE(IOread_bytes(&s, &c, 1), 0);
  IOclose(&s);
  IOremove_text_resource(99001);
  // Once removed, the resource can no longer be opened.
  EXPECT_FALSE(IOopen_resource(&s, 99001));
}

TEST_F(Stream, CrLfAndLfEndLinesAlike) {
  // CR LF, LF, and a last line without a newline all give "alpha" and "beta", then 1 at the end.
  const char* inputs[] = {"alpha\r\nbeta\r\n", "alpha\nbeta\n", "alpha\nbeta"};
  for (const char* input : inputs) {
    IOstream s;
    IOopen_bytes(&s, input, static_cast<long>(std::strlen(input)));
    char line[16];
    EXPECT_EQ(IOread_line(&s, line, sizeof line), 0);
    EXPECT_STREQ(line, "alpha");
    EXPECT_EQ(IOread_line(&s, line, sizeof line), 0);
    EXPECT_STREQ(line, "beta");
    EXPECT_EQ(IOread_line(&s, line, sizeof line), 1);
    IOclose(&s);
  }
}

TEST_F(Stream, ALineLongerThanItsBufferIsAnAssertion) {
  const char* input = "0123456789\n";
  IOstream s;
  IOopen_bytes(&s, input, 11);
  // A 5-byte buffer cannot hold the 10 characters, so the read returns 1 and records message 4011
  // once.
  char line[5];
  EXPECT_EQ(IOread_line(&s, line, sizeof line), 1);
  EXPECT_EQ(FWheadless().count(4011), 1);
  IOclose(&s);
}

}  // namespace
