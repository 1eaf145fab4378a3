// Shape sets: the records of a shapefile in memory (points, multipoints,
// polylines, polygons with z values and measures, multipatches), read from
// and written to the main and index files, with the geometry queries of the
// shape objects. Nothing here knows Tcl.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quib::vector {

enum ShapeType {
    kNullShape = 0,
    kPoint = 1,
    kPolyLine = 3,
    kPolygon = 5,
    kMultiPoint = 8,
    kPointZ = 11,
    kPolyLineZ = 13,
    kPolygonZ = 15,
    kMultiPointZ = 18,
    kPointM = 21,
    kPolyLineM = 23,
    kPolygonM = 25,
    kMultiPointM = 28,
    kMultiPatch = 31,
};

bool isShapeType(int code);
const char *shapeTypeName(int code);        // "Point", ...; "Unknown"
int shapeTypeFromWord(std::string_view w);  // "POINT", ...; -1 when none
bool hasZ(int type);
bool hasM(int type);
bool hasParts(int type);
bool isPolygon(int type);
bool isPointFamily(int type);      // one point per record
bool isMultiPointFamily(int type);
// The geometry class of the type query: 256 points, 512 lines, 1024 areas,
// 0 otherwise; and the type an empty set of a class code gets (-1: none).
int geometryClass(int type);
int typeOfClass(int code);

struct Box {
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    double zmin = 0, zmax = 0, mmin = 0, mmax = 0;
};

struct ShapeRecord {
    int number = 0;               // record number, from 1
    int type = kNullShape;        // the record's own type (a null shape, or the set's type)
    std::vector<double> xy;       // x y of each point
    std::vector<double> z, m;     // per point, when the type has them
    std::vector<int> parts;       // points per part
    std::vector<int> partTypes;   // multipatch part types
    Box box;

    int points() const { return int(xy.size() / 2); }
    // Box and ranges from the points.
    void computeBox();
};

// The lists a record is built from; hasX tells whether a list was given.
struct RecordLists {
    std::vector<double> xy;
    std::vector<int> parts;
    std::vector<double> m, z;
    std::vector<int> types;
    bool hasParts = false, hasM = false, hasZ = false, hasTypes = false;
};

class ShapeSet {
public:
    enum Flag : std::uint8_t { Selected = 1, Deleted = 2 };

    explicit ShapeSet(int type);

    // Reads file (.shp) and its index when present; null with why filled.
    // Remarks about inconsistent files go to notes (one per line).
    static std::unique_ptr<ShapeSet> read(const std::string &path, std::string &why, std::string &notes);
    // The header elements of shape.info for a file; empty when the header
    // cannot be read.
    static std::vector<std::string> fileInfo(const std::string &path);
    // Writes .shp and .shx (every record or the selected ones) through
    // temporary files renamed into place.
    bool write(const std::string &path, bool selectedOnly, std::string &why);
    std::unique_ptr<ShapeSet> clone(bool selectedOnly) const;

    int type() const { return type_; }
    int count() const { return int(slots_.size()); }
    // A record decoded from the set's buffer.
    ShapeRecord record(int i) const;
    int number(int i) const { return slots_[std::size_t(i)].number; }
    int recordType(int i) const;
    int points(int i) const;
    Box recordBox(int i) const;
    const Box &box() const { return box_; }
    std::vector<std::string> info() const;

    // Builds a record of the set's type from lists; false with the message.
    bool build(const RecordLists &lists, ShapeRecord &rec, std::string &why) const;
    void insert(int position, ShapeRecord rec);
    void replace(int position, ShapeRecord rec);
    void erase(int position);
    // Header box and ranges from the records.
    void computeBox();
    // Record numbers follow positions again (after inserts and removals).
    void renumber();

    // Flags, as in tables.
    std::uint8_t flags(int i) const { return flags_[std::size_t(i)]; }
    bool isSelected(int i) const { return flags_[std::size_t(i)] & Selected; }
    bool isDeleted(int i) const { return flags_[std::size_t(i)] == Deleted; }
    void select(int i, bool on);
    void toggle(int i);
    int selectAll();
    int unselectAll();
    void deleteRecord(int i);
    void undeleteRecord(int i);
    int countSelected() const;
    int countDeleted() const;
    int purge();

    bool modified = false;
    std::string file;

private:
    // Records are kept as their contents in file layout, one after another
    // in one buffer (a changed record's new content goes to the end), and
    // decoded when asked for, so that a large set costs about its file size.
    struct Slot {
        int number;
        std::size_t offset, length;
    };
    const std::uint8_t *content(int i) const { return buffer_.data() + slots_[std::size_t(i)].offset; }
    Slot append(const ShapeRecord &rec);
    Box boxOver(const std::vector<int> &which) const;
    void growBox(int i);
    void pack();
    void packWhenWasteful();

    int type_;
    std::vector<std::uint8_t> buffer_;
    std::size_t garbage_ = 0;  // bytes of the buffer no record uses
    std::vector<Slot> slots_;
    std::vector<std::uint8_t> flags_;
    Box box_;
};

// ---------------------------------------------------------------- measures

// Area of a polygon record (sum over its rings, clockwise rings positive).
double recordArea(const ShapeRecord &r);
// Length of the lines of a record (perimeter of a polygon).
double recordLength(const ShapeRecord &r);
// Centroid (x, y, z) of a record, or the mean of its vertices.
std::array<double, 3> recordCentroid(const ShapeRecord &r, bool average);

}  // namespace quib::vector
