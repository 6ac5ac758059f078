// What the equation lexer, parser and commit share inside the database.
#pragma once

#include <string>

#include "DB/TEXTELEM/equation.h"

// The lexer: one token per call, skipping white space.
struct EQlexer {
  const char* text = "";
  long length = 0;
  long pos = 0;
  // The text holds ":=": the first call yields `define` (unless the text
  // starts with the keyword itself) and ":=" reads as '=' once.
  bool definition = false;
  bool define_given = false;
  std::string decimal;  // the user's decimal separator
  char list = ',';      // the user's list separator
};

void EQlex_start(EQlexer* lx, const char* text, long length);
DBeq_token EQlex_next(EQlexer* lx);

// The name of a text compared without regard to letter case.
std::string EQlower(const std::string& s);
// Whether `text` holds `word` as a whole word (letters, digits and '_' on
// neither side), without regard to letter case.
bool EQmentions_word(const char* text, const std::string& word);
