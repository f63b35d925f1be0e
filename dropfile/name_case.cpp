#include <string>

#include "dropfile/dropfiles.hpp"
#include "terminal/text.hpp"

namespace hk {

namespace {

// Only the 52 ASCII letters count as letters; every other byte ends a word.
bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

// Capitalises each word in place: first letter upper case, the rest lower case.
void ProperCase(std::string& text) {
  bool inWord = false;
  for (char& c : text) {
    if (!IsLetter(c)) {
      inWord = false;
    } else if (inWord) {
      c = static_cast<char>(c | 0x20);
    } else {
      c = static_cast<char>(c & ~0x20);
      inWord = true;
    }
  }
}

// A name in its written form, with a generation suffix II, III or IV in capitals.
std::string NameCase(std::string_view name) {
  std::string n(name);
  ProperCase(n);
  const bool suffix = EndsWith(n, " Ii") || EndsWith(n, " Iii") || EndsWith(n, " Iv");
  if (!suffix) return n;
  // Only a name of three words or more has its suffix repaired ("Bob Ii" stays).
  const size_t first = n.find(' ');
  if (n.find(' ', first + 1) == std::string::npos) return n;
  for (size_t i = n.size(); i > 0 && n[i - 1] != ' '; --i)
    n[i - 1] = ToUpper(n.substr(i - 1, 1))[0];
  return n;
}

}  // namespace hk
