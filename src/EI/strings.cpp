// The string table: resources/strings.txt compiled in as bytes and parsed on
// first use into an id-sorted table. Lines are "id<TAB>text" with C escapes;
// lines starting with '#' and blank lines are skipped.
#include "EI/ei.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

// Read through a view of FWres_strings_size bytes, so the data needs no terminating zero.
extern const unsigned char FWres_strings[];
extern const unsigned long FWres_strings_size;

namespace {

struct Entry {
  int id;
  std::string text;
};

// A backslash at the very end stays as it is, and an unknown escape keeps its backslash. \x takes
// at most two hex digits, so "\x4g" gives the byte 4 followed by 'g', and "\x" alone gives a zero
// byte.
std::string unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c != '\\' || i + 1 == s.size()) {
      out += c;
      continue;
    }
    char e = s[++i];
    switch (e) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '0': out += '\0'; break;
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'x': {
        int v = 0, n = 0;
        while (n < 2 && i + 1 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1]))) {
          char h = s[++i];
          v = v * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (std::tolower(h) - 'a' + 10));
          ++n;
        }
        out += static_cast<char>(v);
        break;
      }
      default: out += '\\'; out += e; break;
    }
  }
  return out;
}

const std::vector<Entry>& table() {
  // Built once on first use; a function-local static is initialised exactly once, even with
  // concurrent callers.
  static const std::vector<Entry> entries = [] {
    std::vector<Entry> v;
    std::string_view all(reinterpret_cast<const char*>(FWres_strings), FWres_strings_size);
    size_t pos = 0;
    while (pos < all.size()) {
      size_t end = all.find('\n', pos);
      if (end == std::string_view::npos) end = all.size();
      std::string_view line = all.substr(pos, end - pos);
      pos = end + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.empty() || line[0] == '#') continue;
      size_t tab = line.find('\t');
      if (tab == std::string_view::npos) continue;
      int id = 0;
      // The id must be at least one digit and nothing but digits; a line failing this is skipped
      // silently.
      bool ok = tab > 0;
      for (size_t k = 0; k < tab && ok; ++k) {
        if (line[k] < '0' || line[k] > '9') ok = false;
        else id = id * 10 + (line[k] - '0');
      }
      if (!ok) continue;
      v.push_back({id, unescape(line.substr(tab + 1))});
    }
    // The sort is stable, so lines sharing an id keep file order, and find returns the first of
    // them.
    std::stable_sort(v.begin(), v.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
    return v;
  }();
  return entries;
}

const Entry* find(int id) {
  const auto& t = table();
  // Binary search on the sorted table finds the first entry not below id, accepted only when it is
  // id itself.
  auto it = std::lower_bound(t.begin(), t.end(), id, [](const Entry& e, int k) { return e.id < k; });
  return (it != t.end() && it->id == id) ? &*it : nullptr;
}

}  // namespace

const char* EIstring(int id) {
  const Entry* e = find(id);
  // Unknown ids give the empty string. The table lives for the whole run, so the pointer stays
  // valid.
  return e ? e->text.c_str() : "";
}

bool EIstring_exists(int id) { return find(id) != nullptr; }

std::string EIformat_text(std::string_view f, std::initializer_list<EIarg> args) {
  std::string out;
  auto arg = args.begin();
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') {
      out += f[i];
      continue;
    }
    if (i + 1 < f.size() && f[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // Copy the conversion: flags, width, precision, length, then the letter.
    size_t j = i + 1;
    while (j < f.size() && std::string_view("-+ #0123456789.").find(f[j]) != std::string_view::npos) ++j;
    // Flags, width and precision are kept. The length letters after them are skipped and replaced
    // by what the argument needs, so "%-4i" reaches snprintf as "%-4lld".
    std::string conversion(f.substr(i, j - i));
    while (j < f.size() && std::string_view("hlLqjzt").find(f[j]) != std::string_view::npos) ++j;
    // A conversion cut off by the end of the text is copied literally.
    if (j >= f.size()) {
      out.append(f.substr(i));
      break;
    }
    char conv = f[j];
    i = j;
    if (arg == args.end()) continue;  // a missing argument prints nothing
    const EIarg& a = *arg++;
    char buf[512];
    switch (conv) {
      case 'd': case 'i': case 'u': case 'x': case 'X': case 'c': {
        // Integer conversions take an integer argument, a real truncated toward zero, or 0 for
        // text.
        long long v = a.kind == EIarg::integer ? a.i : a.kind == EIarg::real ? static_cast<long long>(a.d) : 0;
        if (conv == 'c') {
          out += static_cast<char>(v);
          continue;
        }
        std::string s = conversion + "ll" + (conv == 'i' ? 'd' : conv);
        std::snprintf(buf, sizeof buf, s.c_str(), v);
        out += buf;
        break;
      }
      case 'f': case 'F': case 'g': case 'G': case 'e': case 'E': {
        // Float conversions take a real, a widened integer, or 0.0 for text; "%5.2f" with integer
        // 3 gives " 3.00".
        double v = a.kind == EIarg::real ? a.d : a.kind == EIarg::integer ? static_cast<double>(a.i) : 0.0;
        std::string s = conversion + conv;
        std::snprintf(buf, sizeof buf, s.c_str(), v);
        out += buf;
        break;
      }
      case 's': {
        std::string v = a.kind == EIarg::text ? a.s : a.kind == EIarg::integer ? std::to_string(a.i) : std::to_string(a.d);
        std::string s = conversion + "s";
        // A bare "%s" appends the whole text. With a width or precision the text passes through
        // the 512-byte buffer and is cut to 511 characters.
        if (conversion == "%") out += v;
        else {
          std::snprintf(buf, sizeof buf, s.c_str(), v.c_str());
          out += buf;
        }
        break;
      }
      default:
        break;  // an unknown conversion prints nothing
    }
  }
  return out;
}

std::string EIformat(int id, std::initializer_list<EIarg> args) { return EIformat_text(EIstring(id), args); }
