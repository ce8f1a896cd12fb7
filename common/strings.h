// Substring search shared by every module, and text made safe to print.
#pragma once
#include <string>

// Index of the first occurrence of `pattern` in `text`, comparing bytes
// exactly, or -1. A plain search from the left: after a mismatch the
// comparison restarts one character after where the partial match began.
// "text begins with pattern" is written as find_substring(p, t) == 0.
int find_substring(const char* pattern, const char* text);

// The same search, but ASCII letters compare without regard to case (C
// locale toupper); every other byte must be equal.
int find_substring_ci(const char* pattern, const char* text);

// find_substring_ci(pattern, text) == 0, that is `text` begins with
// `pattern` with ASCII letters in any case, without reading the text past
// the pattern's length (archive names are looked up this way).
bool begins_with_ci(const char* pattern, const char* text);

// `text` as a terminal may show it: every control byte (below 0x20, and
// 0x7F) is written as an escape, \n, \r, \t or \xHH, so that a name read
// from a file can neither start a new line nor send the terminal a command.
std::string escape_controls(const std::string& text);
