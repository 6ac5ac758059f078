// The macro language's input and token reader.
//
// One input is current at a time: a disk file, the library script (a text
// resource) or a text of its own. Characters come through a push-back
// buffer; CR bytes are skipped; a failed read, Ctrl-Z and the byte 255 end
// the input. The lexer turns characters into tokens, installing every new
// name in the symbol table as not yet assigned and making every number and
// string literal an unnamed constant.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CC/MACRO/ml_internal.h"
#include "EI/ei.h"
#include "EI/memory.h"
#include "UT/iostream.h"

MLsymbol* MLlex_symbol = nullptr;
long MLlex_arg = 0;

namespace {

constexpr int unget_capacity = 50;
constexpr size_t name_limit = 100;        // a name of 100 characters is too long
constexpr size_t short_string = 99;       // what the small buffer holds
constexpr size_t string_block = 4000;     // the block beyond it
constexpr size_t string_limit = 3999;

struct Input {
  enum Kind { none, stream, memory } kind = none;
  IOstream io;
  std::string text;
  size_t pos = 0;
  std::string name;
  int line = 1;
  bool ended = false;
  bool is_library = false;  // the library script is never echoed
};

Input g_in;
int g_unget[unget_capacity];
int g_nunget = 0;
int g_terminator = '\n';
bool g_echo = false;
std::string g_echo_line;
int g_echo_number = 1;

int raw_byte() {
  if (g_in.ended) return -1;
  if (g_in.kind == Input::memory) {
    if (g_in.pos >= g_in.text.size()) return -1;
    return static_cast<unsigned char>(g_in.text[g_in.pos++]);
  }
  if (g_in.kind == Input::stream) {
    unsigned char b = 0;
    if (IOread_bytes(&g_in.io, &b, 1) != 0) return -1;
    return b;
  }
  return -1;
}

void echo(int c) {
  if (!g_echo || g_in.is_library) return;
  if (c == '\n') {
    std::string shown = std::to_string(g_echo_number++) + " " + g_echo_line;
    if (shown.size() > 100) shown.resize(100);
    EIprompt(shown);
    g_echo_line.clear();
  } else {
    g_echo_line += static_cast<char>(c);
  }
}

// Reads the next character, `want` if it is that, else puts it back.
bool next_is(int want) {
  int c = MLgetc();
  if (c == want) return true;
  MLungetc(c);
  return false;
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A decimal number whose first character `c` is a digit or a point followed
// by a digit: digits, a point and digits, an exponent. The text read.
std::string scan_number(int c) {
  std::string t;
  while (is_digit(c)) {
    t += static_cast<char>(c);
    c = MLgetc();
  }
  if (c == '.') {
    t += '.';
    c = MLgetc();
    while (is_digit(c)) {
      t += static_cast<char>(c);
      c = MLgetc();
    }
  }
  if (c == 'e' || c == 'E') {
    int sign = MLgetc();
    int first = sign;
    if (sign == '+' || sign == '-') first = MLgetc();
    if (is_digit(first)) {
      t += 'e';
      if (sign == '-') t += '-';
      c = first;
      while (is_digit(c)) {
        t += static_cast<char>(c);
        c = MLgetc();
      }
    } else {
      // Not an exponent after all: the characters go back.
      MLungetc(first);
      if (first != sign) MLungetc(sign);
    }
  }
  MLungetc(c);
  return t;
}

int lex_string() {
  std::string text;
  void* block = nullptr;  // the long-string block, as the limits are counted
  for (;;) {
    int c = MLgetc();
    if (c == '"') break;
    if (c == '\n' || c == MLeof) {
      if (block) EIfree(block);
      MLfatal(MLmsg_missing_quote);
    }
    if (c == '\\') {
      int e = MLgetc();
      switch (e) {
        case 'b': c = '\b'; break;
        case 'f': c = '\f'; break;
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        case '"': c = '"'; break;
        case '\\': c = '\\'; break;
        default: MLungetc(e); break;  // the backslash stays; the next character is read as usual
      }
    }
    if (text.size() == short_string && !block) {
      block = EIalloc(string_block);
      if (!block) MLfatal(MLmsg_string_memory);
    }
    if (text.size() >= string_limit) {
      if (block) EIfree(block);
      MLfatal(MLmsg_string_too_long);
    }
    text += static_cast<char>(c);
  }
  if (block) EIfree(block);
  String* s = MLnew_macro_string(text.data(), text.size());
  if (!s) MLfatal(MLmsg_allocate);
  MLlex_symbol = MLnew_string_constant(s);
  return MLtok_string;
}

}  // namespace

// --- the input ------------------------------------------------------------------

static void begin_input(const std::string& name) {
  g_in.name = name;
  g_in.is_library = false;
  g_in.line = 1;
  g_in.ended = false;
  g_nunget = 0;
  g_echo_line.clear();
  g_echo_number = 1;
}

bool MLopen_file_input(const char* path) {
  MLclose_input();
  g_in.io = IOstream{};
  if (!IOopen_file(&g_in.io, path, IOread)) {
    // An empty file opens as no input at all: it is a macro with no lines.
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    g_in.kind = Input::memory;
    g_in.text.clear();
    g_in.pos = 0;
  } else {
    g_in.kind = Input::stream;
  }
  begin_input(path);
  return true;
}

bool MLopen_resource_input(int id, const char* name) {
  MLclose_input();
  g_in.io = IOstream{};
  if (!IOopen_resource(&g_in.io, id)) return false;
  g_in.kind = Input::stream;
  begin_input(name);
  g_in.is_library = true;
  return true;
}

void MLopen_text_input(const std::string& text) {
  MLclose_input();
  g_in.kind = Input::memory;
  g_in.text = text;
  g_in.pos = 0;
  begin_input(EIstring(MLmsg_string_input));
}

void MLclose_input() {
  if (g_in.kind == Input::stream) IOclose(&g_in.io);
  g_in.kind = Input::none;
  g_in.text.clear();
  g_in.text.shrink_to_fit();
  g_in.pos = 0;
  g_nunget = 0;
}

int MLinput_error() { return g_in.io.error; }

int MLgetc() {
  if (g_nunget > 0) return g_unget[--g_nunget];
  for (;;) {
    int c = raw_byte();
    if (c == 13) continue;
    if (c < 0 || c == 26 || c == MLeof) {
      g_in.ended = true;
      return MLeof;
    }
    echo(c);
    return c;
  }
}

void MLungetc(int c) {
  if (g_nunget >= unget_capacity) MLfatal(MLmsg_unget_overflow);
  g_unget[g_nunget++] = c;
}

int MLline() { return g_in.line; }
const std::string& MLinput_name() { return g_in.name; }
void MLset_input_name(const std::string& name) { g_in.name = name; }
void MLset_terminator(int c) { g_terminator = c; }
void MLset_source_echo(bool on) { g_echo = on; }

// --- tokens ------------------------------------------------------------------------

int MLlex() {
  int c;
  for (;;) {
    do c = MLgetc();
    while (c == ' ' || c == '\t');
    if (c != '/') break;
    if (!next_is('*')) return '/';
    // A comment to the next "*/"; its line ends count.
    for (;;) {
      c = MLgetc();
      if (c == MLeof) return MLtok_end;
      if (c == '\n') ++g_in.line;
      if (c == '*' && next_is('/')) break;
    }
  }
  MLitem_line = g_in.line;  // a diagnostic from here on names the token's line
  if (c == MLeof) return MLtok_end;
  if (c == '#') {
    do c = MLgetc();
    while (c != '\n' && c != MLeof);
    if (c == MLeof) return MLtok_end;
    ++g_in.line;
    return MLtok_eol;
  }
  if (is_digit(c) || c == '.') {
    if (c == '.') {
      int d = MLgetc();
      MLungetc(d);
      if (!is_digit(d)) return '.';
    }
    std::string t = scan_number(c);
    MLlex_symbol = MLnew_number_constant(std::strtod(t.c_str(), nullptr));
    return MLtok_number;
  }
  if (is_letter(c)) {
    char name[name_limit];
    size_t n = 0;
    do {
      if (n >= name_limit - 1) MLfatal(MLmsg_name_too_long);
      name[n++] = static_cast<char>(c);
      c = MLgetc();
    } while (is_letter(c) || is_digit(c) || c == '_');
    MLungetc(c);
    MLsymbol* s = MLlookup(name, n);
    if (!s) s = MLinstall(name, n, MLtok_undefined);
    MLlex_symbol = s;
    return s->kind == MLtok_undefined ? MLtok_name : s->kind;
  }
  if (c == '$') {
    long n = 0;
    bool digits = false;
    for (c = MLgetc(); is_digit(c); c = MLgetc()) {
      digits = true;
      if (n < 1000000000L) n = n * 10 + (c - '0');
    }
    MLungetc(c);
    if (!digits || n == 0) MLfatal(MLmsg_strange_arg);
    MLlex_arg = n;
    return MLtok_arg;
  }
  if (c == '"') return lex_string();
  switch (c) {
    case '>': return next_is('=') ? MLtok_ge : next_is('>') ? MLtok_shr : MLtok_gt;
    case '<': return next_is('=') ? MLtok_le : next_is('<') ? MLtok_shl : MLtok_lt;
    case '=': return next_is('=') ? static_cast<int>(MLtok_eq) : '=';
    case '!': return next_is('=') ? MLtok_ne : MLtok_not;
    case '&': return next_is('&') ? MLtok_and : MLtok_bitand;
    case '|': return next_is('|') ? MLtok_or : MLtok_bitor;
    case '~': return MLtok_bitnot;
    case '\n': ++g_in.line; return MLtok_eol;
    default: break;
  }
  if (c == g_terminator) return MLtok_eol;
  return c;
}

int MLread_input_number(double* value) {
  int c;
  do {
    c = MLgetc();
    if (c == '\n') ++g_in.line;
  } while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v');
  if (c == MLeof) return 0;
  std::string t;
  if (c == '+' || c == '-') {
    int d = MLgetc();
    bool starts = is_digit(d) || d == '.';
    MLungetc(d);
    if (!starts) {
      MLungetc(c);
      return -1;
    }
    if (c == '-') t += '-';
    c = MLgetc();
  }
  if (c == '.') {
    int d = MLgetc();
    MLungetc(d);
    if (!is_digit(d)) {
      MLungetc(c);
      return -1;
    }
  } else if (!is_digit(c)) {
    MLungetc(c);
    return -1;
  }
  t += scan_number(c);
  *value = std::strtod(t.c_str(), nullptr);
  return 1;
}
