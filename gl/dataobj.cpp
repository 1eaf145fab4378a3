// Data objects, references and the object table.
#include "gl/dataobj.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "frame/text.h"

namespace quib::gl {

namespace {

struct TypeEntry {
    const char *name;
    int code;
    int size;
};

// Each entry holds a name, a code and an item size in bytes. GLU objects are sized as a pointer.
// Lookups scan the entries in order.
constexpr TypeEntry kTypes[] = {
    {"GLUquadric", kQuadric, int(sizeof(void *))},
    {"GLUnurbs", kNurbs, int(sizeof(void *))},
    {"GLUtess", kTess, int(sizeof(void *))},
    {"GLfloat", kFloat, 4},
    {"GLdouble", kDouble, 8},
    {"GLint", kInt, 4},
    {"GLshort", kShort, 2},
    {"GLbyte", kByte, 1},
    {"GLuint", kUInt, 4},
    {"GLushort", kUShort, 2},
    {"GLubyte", kUByte, 1},
    {"GLchar", kChar, 1},
};

bool nameStart(char c)
{
    // Names start with a letter. The cast to unsigned char keeps negative chars out of the ctype
    // functions.
    return std::isalpha(static_cast<unsigned char>(c));
}

bool nameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

bool readSize(std::string_view s, std::size_t &out)
{
    // A leading digit is required, which rejects empty text, spaces and signs. from_chars must
    // consume the whole text and fails on overflow.
    if (s.empty() || !std::isdigit(static_cast<unsigned char>(s[0])))
        return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

int typeSize(int code)
{
    for (const TypeEntry &t : kTypes)
        if (t.code == code)
            return t.size;
    // An unknown code gives size 0, so makeNumeric would make a zero-byte block.
    return 0;
}

std::string_view typeName(int code)
{
    for (const TypeEntry &t : kTypes)
        if (t.code == code)
            return t.name;
    return {};
}

int typeOfName(std::string_view name)
{
    for (const TypeEntry &t : kTypes)
        if (name == t.name)
            return t.code;
    return -1;
}

// It allocates bytes/8+1 zeroed 64-bit words, giving 8-byte alignment and at least one spare word.
// For example, 8 bytes take 2 words.
Block::Block(std::size_t bytes) : mem_(new std::uint64_t[bytes / 8 + 1]()), bytes_(bytes) {}

std::string_view DataObject::text() const
{
    if (type != kChar || !block)
        return {};
    // The view spans count bytes and leaves out the terminating NUL.
    return {reinterpret_cast<const char *>(block->data()), count};
}

double DataObject::value(std::size_t i) const
{
    if (type == kChar) {
        std::string s(text());
        // A text is read as one number whatever i is. Text without a leading number gives 0.
        return std::strtod(s.c_str(), nullptr);
    }
    double v = 0;
    withNumericType(type, [&](auto tag) {
        using T = typename decltype(tag)::type;
        T item;
        // memcpy reads the item at any alignment. The caller must keep i below count.
        std::memcpy(&item, data() + i * sizeof(T), sizeof(T));
        v = double(item);
    });
    return v;
}

std::string DataObject::formatItem(std::size_t i) const
{
    if (type == kFloat || type == kDouble)
        return format("%f", value(i));
    if (type == kChar)
        return std::string(text());
    // Integer types go through double and are truncated to long long.
    return format("%lld", static_cast<long long>(value(i)));
}

DataObject makeNumeric(int type, std::size_t count)
{
    DataObject obj;
    obj.type = type;
    obj.count = count;
    obj.block = std::make_shared<Block>(count * std::size_t(typeSize(type)));
    return obj;
}

DataObject makeText(std::string_view text)
{
    DataObject obj;
    obj.type = kChar;
    obj.count = text.size();
    // One extra byte is kept for the NUL, which the zeroed block already holds.
    obj.block = std::make_shared<Block>(text.size() + 1);
    std::memcpy(obj.block->data(), text.data(), text.size());
    return obj;
}

DataObject makeGlu(int type, std::shared_ptr<GluObject> object)
{
    DataObject obj;
    obj.type = type;
    obj.count = 1;
    // GLU objects carry no block and count as one item.
    obj.glu = std::move(object);
    return obj;
}

void storeValues(DataObject &obj, std::size_t first, std::size_t count, const std::vector<double> &values)
{
    withNumericType(obj.type, [&](auto tag) {
        using T = typename decltype(tag)::type;
        std::byte *base = obj.data() + first * sizeof(T);
        for (std::size_t k = 0; k < count; k++) {
            // A shorter list repeats its last value; for example, values {1,2} over 4 items store
            // 1, 2, 2, 2.
            const T v = fromDouble<T>(values[k < values.size() ? k : values.size() - 1]);
            std::memcpy(base + k * sizeof(T), &v, sizeof(T));
        }
    });
}

bool parseReference(std::string_view word, Reference &ref)
{
    // The reference is reset first, so a failure leaves the defaults. name views into word, so
    // word must outlive ref.
    ref = Reference{};
    if (word.empty() || !nameStart(word[0]))
        return false;
    std::size_t i = 1;
    while (i < word.size() && nameChar(word[i]))
        i++;
    ref.name = word.substr(0, i);
    if (i == word.size())
        return true;
    if (word[i] != '(' || word.back() != ')')
        return false;
    // For example, "v(2:5)" gives first 2 and last 5, and "v(3)" gives first and last 3. A
    // reversed range is rejected below.
    std::string_view inside = word.substr(i + 1, word.size() - i - 2);
    const std::size_t colon = inside.find(':');
    if (colon == std::string_view::npos) {
        if (!readSize(inside, ref.first))
            return false;
        ref.last = ref.first;
    } else if (!readSize(inside.substr(0, colon), ref.first) || !readSize(inside.substr(colon + 1), ref.last)) {
        return false;
    }
    if (ref.first > ref.last)
        return false;
    ref.ranged = true;
    return true;
}

bool readRange(const DataObject &obj, const Reference &ref, std::size_t &first, std::size_t &count)
{
    if (!obj.count)
        return false;
    if (!ref.ranged) {
        first = 0;
        count = obj.count;
        return true;
    }
    const std::size_t lastItem = obj.count - 1;
    // Both ends are clamped to the last item. For example, with 4 items, (2:9) reads first 2 and
    // count 2, and (6:9) reads first 3 and count 1.
    first = std::min(ref.first, lastItem);
    count = std::min(ref.last, lastItem) - first + 1;
    return true;
}

bool writeRange(const DataObject &obj, const Reference &ref, std::size_t &first, std::size_t &count)
{
    if (!ref.ranged) {
        first = 0;
        count = obj.count;
        return true;
    }
    // Nothing is clamped when writing. An unranged reference to an empty object succeeds with
    // count 0.
    if (ref.last >= obj.count)
        return false;
    first = ref.first;
    count = ref.last - ref.first + 1;
    return true;
}

DataObject *ObjectTable::find(std::string_view name)
{
    auto it = objects_.find(name);
    return it == objects_.end() ? nullptr : &it->second;
}

DataObject &ObjectTable::put(std::string_view name, DataObject obj)
{
    auto it = objects_.find(name);
    if (it != objects_.end()) {
        // Assignment drops this entry's share of the old block and GLU object. They are freed when
        // no other owner holds them.
        it->second = std::move(obj);
        return it->second;
    }
    return objects_.emplace(std::string(name), std::move(obj)).first->second;
}

bool ObjectTable::erase(std::string_view name)
{
    auto it = objects_.find(name);
    if (it == objects_.end())
        return false;
    objects_.erase(it);
    return true;
}

std::vector<std::string> ObjectTable::names() const
{
    std::vector<std::string> out;
    // The names come out in the map's sorted order. std::less<> lets lookups take a string_view
    // without building a string.
    for (const auto &kv : objects_)
        out.push_back(kv.first);
    return out;
}

}  // namespace quib::gl
