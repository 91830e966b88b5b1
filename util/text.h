// Byte-string helpers: case conversion, wildcard matching, file names and table columns.
// Strings are plain bytes; only the 26 ASCII letters have a case, and only
// space, \t, \n, \v, \f and \r are white space.
#ifndef UTIL_TEXT_H
#define UTIL_TEXT_H

#include <string>

char makeuppercase(char c);
char makelowercase(char c);
std::string strtoupper(const std::string& text);
std::string strtolower(const std::string& text);

// True when at least one byte is not white space.
bool AnyNonWhitespace(const std::string& text);
// True when the whole text matches the whole pattern; '?' is one byte, '*' any run of bytes.
// An empty text or an empty pattern never matches.
bool MatchWithWildcards(const std::string& text, const std::string& pattern);
// The part after the last '/', without its last extension.
std::string GetFileBasename(const std::string& path);

// The text padded with blanks to `width`, after it or, right-aligned, before it; kept whole when
// longer.
std::string PadToWidth(const std::string& text, size_t width, bool rightAligned = false);
// Appends a column to a row with one blank between them where they would touch: a value wider
// than its field shifts the rest of its row but never runs into the next column.
void AppendColumn(std::string& row, const std::string& column);

// How many bytes changed, added or left out make one text the other: what a mistyped command
// or option is told apart from the one meant by.
size_t EditDistance(const std::string& a, const std::string& b);

#endif
