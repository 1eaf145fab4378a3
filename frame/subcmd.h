// Matching of abbreviated subcommands and the usage texts built from them.
// A word names a table entry when it starts with the entry's first letter,
// is a prefix of its name and is at least the entry's minimum length; the
// first entry in table order that matches wins.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quib {

bool subcommandMatches(std::string_view word, std::string_view name, int minLength);

template <class Entry, std::size_t N>
const Entry *findSubcommand(const Entry (&table)[N], std::string_view word)
{
    for (const Entry &e : table)
        if (subcommandMatches(word, e.name, e.minLength))
            return &e;
    return nullptr;
}

// "Usage: " + command + " " + subcommand + synopsis.
std::string usage(std::string_view command, std::string_view subcommand, std::string_view synopsis);

}  // namespace quib
