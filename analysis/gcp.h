// Ground control points: a list of up to 300 point pairs (x, y) <-> (u, v)
// with selection flags, and the polynomial mapping from (x, y) to (u, v)
// fitted to the selected pairs by least squares.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quib::analysis {

// One pair; the same 48 bytes in memory and in the object file.
struct GcpRecord {
    std::int32_t selected = 1;  // non-zero: used in the fit
    std::int32_t id = 0;        // greater than 0
    double x = 0, y = 0;        // X1, Y1
    double u = 0, v = 0;        // X2, Y2
    float dx = 0, dy = 0;       // residuals of u and v after the last fit
};
static_assert(sizeof(GcpRecord) == 48, "a GCP record is 48 bytes");

inline constexpr int kMaxGcps = 300;
inline constexpr int kMaxOrder = 3;

// Number of terms of a polynomial order: (p + 1)(p + 2) / 2, and 4 for the
// bilinear order 0; 0 for an order out of range.
int termCount(int order);
// Exponents (of xi, eta) of term i: 1, xi, eta, then xi^d, xi^(d-1) eta,
// ..., eta^d for d = 2 ... order; order 0 is 1, xi, eta, xi eta.
void termPowers(int order, int term, int &xiPower, int &etaPower);

// The fitted mapping. With xi = x - xm and eta = y - ym:
// u = uPoly[0] + sum uPoly[i] t_i(xi, eta) for i >= 1, v likewise. The
// constants include the means: uPoly[0] = um + Jcoef_0.
struct Mapping {
    int order = 1;
    double xm = 0, ym = 0, um = 0, vm = 0;
    std::vector<double> uPoly, vPoly;  // termCount(order) each
    double rmsU = 0, rmsV = 0, rmsTotal = 0;

    int terms() const { return int(uPoly.size()); }
    void evaluate(double x, double y, double &u, double &v) const;
};

enum class FitStatus { Fitted, TooFew, Degenerate, BadOrder };

class GcpList {
public:
    const std::vector<GcpRecord> &records() const { return records_; }
    int count() const { return int(records_.size()); }
    const std::optional<Mapping> &mapping() const { return mapping_; }
    bool modified() const { return modified_; }
    void setModified(bool m) { modified_ = m; }

    // Adds a text record "selected id x y u v"; prints "GCP number
    // overflow.\n" at 300 records and "Invalid record:\n%s" when the six
    // fields do not parse (or a coordinate is not finite, or id <= 0).
    bool addText(const std::string &text);
    // Adds a record; prints the overflow message when full.
    bool add(const GcpRecord &record);
    // Gives the record with record's id record's coordinates, or adds the
    // record (false when the list is full).
    bool put(const GcpRecord &record);
    // Index of the first record with that id, or -1.
    int find(int id) const;
    // Indices of the records that words name: the one word "all", or ids
    // (indices when byIndex). At a word that names no record, false with
    // that word in bad.
    bool named(const std::vector<std::string> &words, bool byIndex, std::vector<int> &indices,
               std::string &bad) const;
    // Removes a record; later records move down. False for a bad index.
    bool remove(int index);
    void setSelected(int index, bool selected);

    // Fits the mapping of an order (a negative order is 0) to the selected
    // records and sets every record's residuals. On failure the previous
    // mapping and residuals stay and the reason is printed.
    FitStatus fit(int order);
    // Exchanges (x, y) and (u, v) in every record; the mapping is dropped.
    void reverse();
    // Installs a mapping read from a file (a loaded object refits instead).
    void setMapping(std::optional<Mapping> m) { mapping_ = std::move(m); }
    // The records and mapping of another list (clone): selected only or all.
    GcpList copy(bool selectedOnly) const;

private:
    std::vector<GcpRecord> records_;
    std::optional<Mapping> mapping_;
    bool modified_ = false;
};

// Values printed with a format ("%15.7E", "%.12g") and separated by blanks:
// how polynomials and RMS values are reported.
std::string formatValues(const std::vector<double> &values, const char *format);

// ---------------------------------------------------------------- files

// GCP text file: "%5d %12.3f %12.3f %12.3f %12.3f\n" per record (id, x, y,
// u, v). Prints "No record to save" for an empty list.
bool saveGcpText(const GcpList &list, const std::string &file);
// Reads such a file into the list, every record selected.
bool loadGcpText(GcpList &list, const std::string &file);

// Georectification parameter file "GOERECHD" (little-endian, 48 + 16 nt
// bytes). Messages: "%s open error.", "%s read error.", "%s is not a
// georectification parameter file.", "%s write error.".
bool saveParameters(const Mapping &m, const std::string &file);
std::optional<Mapping> loadParameters(const std::string &file);
// The bytes of a parameter file.
std::vector<std::uint8_t> parameterBytes(const Mapping &m);

// GCP object file: "GCPOBJ", count, order, terms, then the records.
// Prints "No record to save" for an empty list.
bool saveGcpObject(const GcpList &list, const std::string &file, bool selectedOnly);
// Reads an object file; a stored mapping is fitted again with its order.
std::optional<GcpList> loadGcpObject(const std::string &file);

}  // namespace quib::analysis
