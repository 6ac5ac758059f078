// The equation lexer. Operators first, then quoted strings and brace groups,
// then words: a word is a number, a keyword (in any letter case; define,
// warn and beep in the user's language) or a name, which may be a remote
// reference app|topic!item. The decimal and list separators are the user's.
#include <cstring>

#include "DB/TEXTELEM/eq_internal.h"
#include "DB/SOLVE/symbols.h"
#include "EI/ei.h"
#include "EI/separators.h"

namespace {

constexpr int kDefine_word = 4061;
constexpr int kWarn_word = 4059;
constexpr int kBeep_word = 4060;


bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_word_char(char c) { return is_letter(c) || is_digit(c) || c == '_'; }

bool at(const EQlexer* lx, long i, const std::string& s) {
  if (s.empty() || i + static_cast<long>(s.size()) > lx->length) return false;
  return std::memcmp(lx->text + i, s.data(), s.size()) == 0;
}

// A keyword's token, or 0.
int keyword(const std::string& lower, std::string* shown) {
  struct Fixed {
    const char* word;
    int code;
  };
  static const Fixed fixed[] = {{"if", DBeqtok_if},   {"then", DBeqtok_then}, {"else", DBeqtok_else},
                                {"or", DBeqtok_or},   {"and", DBeqtok_and},   {"not", DBeqtok_not}};
  for (const Fixed& f : fixed)
    if (lower == f.word) return f.code;
  if (lower == EQlower(EIstring(kDefine_word))) return DBeqtok_define;
  if (lower == EQlower(EIstring(kWarn_word))) {
    *shown = "warn";
    return DBeqtok_warn_or_beep;
  }
  if (lower == EQlower(EIstring(kBeep_word))) {
    *shown = "beep";
    return DBeqtok_warn_or_beep;
  }
  return 0;
}

// The operators, the separator and the single characters; 0 for none.
int operator_at(EQlexer* lx, long* used) {
  const char c = lx->text[lx->pos];
  const char n = lx->pos + 1 < lx->length ? lx->text[lx->pos + 1] : '\0';
  *used = 2;
  if (c == '<' && n == '=') return DBeqtok_le;
  if (c == '<' && n == '>') return DBeqtok_ne;
  if (c == '>' && n == '=') return DBeqtok_ge;
  if (c == '!' && n == '=') return DBeqtok_ne;
  if (c == ':' && n == '=' && lx->definition) {
    lx->definition = false;  // once only
    return '=';
  }
  *used = 1;
  if (c == '<' || c == '>') return c;
  if (std::strchr("()*+-/=^", c) && c != '\0') return c;
  if (c == lx->list) return DBeqtok_separator;
  return 0;
}

}  // namespace

std::string EQlower(const std::string& s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool EQmentions_word(const char* text, const std::string& word) {
  if (!text || word.empty()) return false;
  const std::string t = EQlower(text), w = EQlower(word);
  for (size_t at = t.find(w); at != std::string::npos; at = t.find(w, at + 1)) {
    const bool before = at > 0 && is_word_char(t[at - 1]);
    const bool after = at + w.size() < t.size() && is_word_char(t[at + w.size()]);
    if (!before && !after) return true;
  }
  return false;
}

void EQlex_start(EQlexer* lx, const char* text, long length) {
  lx->text = text ? text : "";
  lx->length = text ? length : 0;
  lx->pos = 0;
  lx->decimal = EIdecimal_separator();
  lx->list = EIlist_separator()[0];
  lx->definition = false;
  for (long i = 0; i + 1 < lx->length; ++i)
    if (lx->text[i] == ':' && lx->text[i + 1] == '=') lx->definition = true;
  lx->define_given = false;
}

DBeq_token EQlex_next(EQlexer* lx) {
  DBeq_token t;
  while (lx->pos < lx->length && is_space(lx->text[lx->pos])) ++lx->pos;
  t.position = lx->pos;

  // A definition without the keyword: `define` comes first, from nowhere.
  if (lx->definition && !lx->define_given) {
    lx->define_given = true;
    EQlexer peek = *lx;
    peek.definition = false;
    peek.define_given = true;
    DBeq_token first = EQlex_next(&peek);
    if (first.code != DBeqtok_define) {
      t.code = DBeqtok_define;
      return t;
    }
  }
  if (lx->pos >= lx->length) return t;  // the end

  long used = 0;
  if (int op = operator_at(lx, &used)) {
    lx->pos += used;
    t.code = op;
    return t;
  }

  const char c = lx->text[lx->pos];
  if (c == '"') {
    // A quoted string: its contents are a name.
    long end = lx->pos + 1;
    while (end < lx->length && lx->text[end] != '"') ++end;
    if (end >= lx->length) {
      t.error = true;
      return t;
    }
    t.code = DBeqtok_name;
    t.text.assign(lx->text + lx->pos + 1, static_cast<size_t>(end - lx->pos - 1));
    lx->pos = end + 1;
    return t;
  }
  if (c == '{') {
    // A brace group, nesting counted: the whole group is a name.
    long depth = 0, end = lx->pos;
    for (; end < lx->length; ++end) {
      if (lx->text[end] == '{') ++depth;
      if (lx->text[end] == '}' && --depth == 0) break;
    }
    if (end >= lx->length) {
      t.error = true;
      return t;
    }
    t.code = DBeqtok_name;
    t.text.assign(lx->text + lx->pos, static_cast<size_t>(end - lx->pos + 1));
    lx->pos = end + 1;
    return t;
  }

  // A word. Between a '|' and the next '!' everything belongs to it; outside
  // such a span a remote-reference character ends it, except a ':' once a
  // '|' was seen.
  long end = lx->pos;
  bool seen_bar = false, in_span = false;
  while (end < lx->length) {
    const char w = lx->text[end];
    if (in_span) {
      if (w == '!') in_span = false;
      ++end;
    } else if (is_word_char(w)) {
      ++end;
    } else if (at(lx, end, lx->decimal)) {
      end += static_cast<long>(lx->decimal.size());
    } else if (w == '|') {
      seen_bar = in_span = true;
      ++end;
    } else if (w == ':' && seen_bar) {
      ++end;
    } else {
      break;
    }
  }
  if (end == lx->pos) {
    // No token starts with this character.
    t.error = true;
    t.code = static_cast<unsigned char>(c);
    ++lx->pos;
    return t;
  }
  t.text.assign(lx->text + lx->pos, static_cast<size_t>(end - lx->pos));
  lx->pos = end;
  const std::string lower = EQlower(t.text);
  if (DBis_number(lower.c_str())) {
    t.code = DBeqtok_number;
    return t;
  }
  std::string shown;
  if (int k = keyword(lower, &shown)) {
    t.code = k;
    if (!shown.empty()) t.text = shown;
    return t;
  }
  t.code = DBeqtok_name;
  return t;
}

std::vector<DBeq_token> DBequation_tokens(const char* text) {
  std::vector<DBeq_token> out;
  EQlexer lx;
  EQlex_start(&lx, text, text ? static_cast<long>(std::strlen(text)) : 0);
  for (;;) {
    out.push_back(EQlex_next(&lx));
    if (out.back().code == DBeqtok_end || out.back().error) break;
  }
  return out;
}
