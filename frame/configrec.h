// Option records described by Tk configuration tables, handled without a
// window: defaults, a deep copy, freeing, and setting one option from text.
// Object payloads are made and loaded from files where no interpreter is
// at hand; these keep such records in the form the configure commands
// expect. Strings, integers, booleans and doubles are understood.
#pragma once

#include <tk.h>

#include <string>
#include <string_view>

namespace quib::config {

// Every option of the table to its default (strings copied with ckalloc).
void setDefaults(const Tk_ConfigSpec *specs, char *record);
// Frees the strings of the record and nulls them.
void freeStrings(const Tk_ConfigSpec *specs, char *record);
// dst = src with its own copies of the strings (dst's old strings freed).
void copy(const Tk_ConfigSpec *specs, char *dst, const char *src);
// Sets the option named by name (exact) from text; false with why filled
// when there is no such option or the text does not convert.
bool set(const Tk_ConfigSpec *specs, char *record, std::string_view name, std::string_view text, std::string &why);

}  // namespace quib::config
