// Typed data objects: named arrays of GL-typed numbers, texts and GLU
// objects that stand in for the pointer arguments of the library calls,
// the references that name them (NAME, NAME(i), NAME(i:j)) and the table
// a rendering target keeps them in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gl/gltypes.h"

namespace quib::gl {

// Zeroed memory aligned for any GL type. Shared by a data object and, while
// the library keeps a pointer into it, by the rendering target.
class Block {
public:
    explicit Block(std::size_t bytes);
    std::byte *data() { return reinterpret_cast<std::byte *>(mem_.get()); }
    const std::byte *data() const { return reinterpret_cast<const std::byte *>(mem_.get()); }
    std::size_t bytes() const { return bytes_; }

private:
    std::unique_ptr<std::uint64_t[]> mem_;
    std::size_t bytes_;
};

// A GLU quadric, NURBS renderer or tessellator, released with the
// matching delete function, and the script its error callback runs.
struct GluObject {
    GluObject(void *object, void (*release)(void *)) : object(object), release(release) {}
    ~GluObject() { release(object); }
    GluObject(const GluObject &) = delete;
    GluObject &operator=(const GluObject &) = delete;

    void *object;
    void (*release)(void *);
    std::string errorScript;
};

struct DataObject {
    int type = kFloat;
    std::size_t count = 0;              // items (a text: its bytes)
    std::shared_ptr<Block> block;       // items, or the text and a NUL
    std::shared_ptr<GluObject> glu;     // GLU objects only

    int itemSize() const { return typeSize(type); }
    std::byte *data() const { return block ? block->data() : nullptr; }
    std::string_view text() const;
    // Item i as a number (a text is read as one number).
    double value(std::size_t i) const;
    // Item i as text: "%d" for integer types, "%f" for floating ones.
    std::string formatItem(std::size_t i) const;
};

DataObject makeNumeric(int type, std::size_t count);
DataObject makeText(std::string_view text);
DataObject makeGlu(int type, std::shared_ptr<GluObject> object);

// Stores values into items first .. first+count-1 converted to the object's
// type; a shorter list repeats its last value. values must not be empty.
void storeValues(DataObject &obj, std::size_t first, std::size_t count, const std::vector<double> &values);

// A word naming a data object or a range of one.
struct Reference {
    std::string_view name;
    bool ranged = false;
    std::size_t first = 0, last = 0;
};

// False when the word is not of the form NAME, NAME(i) or NAME(i:j): NAME a
// letter followed by letters, digits, "_" or "."; i <= j decimal.
bool parseReference(std::string_view word, Reference &ref);

// The items a reference reads: its range with indices beyond the object
// clamped to the last item. False for an empty object.
bool readRange(const DataObject &obj, const Reference &ref, std::size_t &first, std::size_t &count);
// The items a reference writes; false when the range reaches beyond.
bool writeRange(const DataObject &obj, const Reference &ref, std::size_t &first, std::size_t &count);

class ObjectTable {
public:
    DataObject *find(std::string_view name);
    // Creating under an existing name replaces (and frees) the old object.
    DataObject &put(std::string_view name, DataObject obj);
    bool erase(std::string_view name);
    std::vector<std::string> names() const;
    void clear() { objects_.clear(); }

private:
    std::map<std::string, DataObject, std::less<>> objects_;
};

}  // namespace quib::gl
