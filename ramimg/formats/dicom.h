// DICOM files: the element records of a file, kept in an integer-keyed
// table chained by tag, the dictionary of element names that the dicom
// command fills, and the parsing shared by the probe and the command.
#pragma once

#include <tcl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quib/hash.h"
#include "quib/ramimg.h"

namespace quib::ramimg::dicom {

inline std::uint32_t tagOf(unsigned group, unsigned element) { return std::uint32_t(group) << 16 | (element & 0xffff); }

// One element of a file, in one gmem block with the kept value bytes after
// it. Several elements of one tag are chained in file order.
struct Element {
    QuibChainRecord link;
    std::uint16_t group, element;
    char vr[4];            // two letters, NUL-terminated
    std::uint32_t length;  // value length in the file; kUndefined for open sequences
    std::int64_t offset;   // value position in the file
    std::uint32_t kept;    // value bytes kept after the record (long values are not)
    const std::uint8_t *value() const { return reinterpret_cast<const std::uint8_t *>(this + 1); }
    const Element *next() const { return reinterpret_cast<const Element *>(link.next); }
};

inline constexpr std::uint32_t kUndefined = 0xffffffffu;

// A dictionary entry of the dicom command.
struct DictEntry {
    QuibChainRecord link;
    std::uint16_t group, element;
    char vr[4];
    int vm1, vm2;
    char name[1];  // NUL-terminated, allocated to its length
};

struct TableDeleter {
    void operator()(Tcl_HashTable *t) const { deleteDicomHashTable(t); }
};
using Table = std::unique_ptr<Tcl_HashTable, TableDeleter>;

// What parsing a file yields: the elements and how the data set is coded.
struct Parsed {
    Table elements;
    bool bigEndian = false;
    bool explicitVr = true;
    bool compressed = false;  // encapsulated pixels or a compressed transfer syntax
    std::string transferSyntax;
    std::int64_t fileSize = 0;
};

// Parses the file: 1 DICOM (out filled), 0 not DICOM, -1 a DICOM file that
// cannot be read (message on the console).
int parseFile(int fd, Parsed &out);

// Elements of a table in tag order, each chain in file order.
std::vector<const Element *> sortedElements(Tcl_HashTable *elements);
const Element *findElement(Tcl_HashTable *elements, std::uint32_t tag);
// Value of an element as text: strings trimmed, numbers of binary
// representations separated by blanks, nothing for bulk data.
std::string valueText(const Element &e, bool bigEndian);

// The element table of an open DICOM image, or null for other images.
Tcl_HashTable *imageElements(RAMIMG *img, bool *bigEndian = nullptr);

// ---------------------------------------------------------------- dictionary

// The dictionary, made with its default entries on first use and released
// at package exit.
Tcl_HashTable *dictionary();
const DictEntry *lookup(std::uint32_t tag);
// Adds or replaces an entry; false when memory is exhausted.
bool addEntry(unsigned group, unsigned element, const std::string &vr, int vm1, int vm2, const std::string &name);
// "%04x %04x %s %d %d %s", the name quoted when it holds a blank.
std::string entryText(const DictEntry &e);
// Releases the dictionary and the element tables of open images (exit).
void releaseAll();
void releaseDictionary();
// Registers releaseAll as a package exit step (once).
void ensureExitStep();

}  // namespace quib::ramimg::dicom
