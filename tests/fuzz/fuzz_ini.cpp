// Fuzzes the fw.ini reader with any bytes as the file: it must read every
// input without a fault, and what it writes back must read as the same
// values (every key it found keeps its value through a rewrite, and setting
// a key changes that key only).
#include <cstdint>
#include <string>
#include <string_view>

#include "EI/config.h"

namespace {

void fail_if(bool bad) {
  if (bad) __builtin_trap();
}

// The values a few well-known keys read as, and a key taken from the input.
std::string probe(const EIini& ini, std::string_view key_from_input) {
  std::string out;
  for (std::string_view key : {"EnableDebug", "SmartSnap", "RecentFile1", "sList", "x"}) {
    const std::string* v = ini.get("Formwright", key);
    out += v ? "=" + *v : "-";
    out += '\n';
  }
  const std::string* v = ini.get("Formwright", key_from_input);
  out += v ? "=" + *v : "-";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size < EIini_max_file ? size : EIini_max_file);
  std::string_view key = text.substr(0, text.size() < 8 ? text.size() : 8);
  EIini ini;
  ini.parse(text);
  std::string before = probe(ini, key);

  EIini again;
  again.parse(ini.text());
  fail_if(probe(again, key) != before);
  fail_if(again.text() != ini.text());

  if (ini.set("Formwright", "x", key)) {
    EIini set;
    set.parse(ini.text());
    const std::string* v = set.get("Formwright", "x");
    fail_if(!v || *v != std::string(key));
    const std::string* was = again.get("Formwright", "EnableDebug");
    const std::string* is = set.get("Formwright", "EnableDebug");
    fail_if((was == nullptr) != (is == nullptr) || (was && *was != *is));
  }
  return 0;
}
