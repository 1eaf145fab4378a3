// The console editor of GCP lists.
#include "analysis/gcpedit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

#include "analysis/messages.h"
#include "console/console.h"
#include "frame/subcmd.h"
#include "frame/text.h"

namespace quib::analysis {

namespace {

// A command loop over a GcpList and a line reader, both held by reference, so each must outlive
// the Editor; ended_ is set by quit or by the end of input, and both run and add stop on it.
class Editor {
public:
    Editor(GcpList &list, const LineReader &read) : list_(list), read_(read) {}
    void run();

private:
    using Words = std::vector<std::string>;
    // One row of the command table: the word typed, the minLength passed with it to
    // findSubcommand, and the member function that is called with all the words of the line.
    struct Entry {
        const char *name;
        int minLength;
        void (Editor::*run)(const Words &);
    };
    static const Entry kCommands[];

    // Setting ended_ here means the end of input ends not only the current prompt but also any
    // loop that checks ended_, such as run and add.
    bool readLine(std::string &line)
    {
        if (!read_(line)) {
            ended_ = true;
            return false;
        }
        return true;
    }
    bool readPair(const char *prompt, double &a, double &b);
    // The records named by ids or "all"; false after a message.
    bool named(const Words &w, std::vector<int> &indices);
    bool needMapping() const;

    void add(const Words &);
    void list(const Words &);
    void remove(const Words &);
    void select(const Words &w) { setSelection(w, true); }
    void unselect(const Words &w) { setSelection(w, false); }
    void setSelection(const Words &w, bool selected);
    void fit(const Words &);
    void calc(const Words &);
    void read(const Words &);
    void write(const Words &);
    void param(const Words &);
    void reverse(const Words &);
    void grid(const Words &);
    void help(const Words &) { console::out(msg::kEditorHelp); }
    void quit(const Words &) { ended_ = true; }

    GcpList &list_;
    const LineReader &read_;
    bool ended_ = false;
};

// read and reverse share their first two letters and each has minLength 3; help is reachable both
// as "help" and as "?".
const Editor::Entry Editor::kCommands[] = {
    {"add", 1, &Editor::add},         {"calc", 1, &Editor::calc},       {"delete", 1, &Editor::remove},
    {"exit", 2, &Editor::quit},       {"fit", 1, &Editor::fit},         {"grid", 1, &Editor::grid},
    {"help", 1, &Editor::help},       {"?", 1, &Editor::help},          {"list", 1, &Editor::list},
    {"param", 1, &Editor::param},     {"quit", 1, &Editor::quit},       {"read", 3, &Editor::read},
    {"reverse", 3, &Editor::reverse}, {"select", 1, &Editor::select},   {"unselect", 1, &Editor::unselect},
    {"write", 1, &Editor::write},
};

std::vector<std::string> splitWords(const std::string &line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string w;
    while (in >> w)
        words.push_back(w);
    return words;
}

// The trailing %c catches anything after the number, so "12" converts once and passes while "12x"
// converts twice and fails.
bool parseInt(const std::string &word, int &out)
{
    char extra;
    return std::sscanf(word.c_str(), "%d%c", &out, &extra) == 1;
}

// Two numbers written "x y", "x,y" or "(x,y)".
bool parsePair(std::string text, double &a, double &b)
{
    // Brackets and commas become spaces, so "(3.5,2)" is scanned as "3.5 2"; a third token fills
    // extra and fails the count of 2, and non-finite values such as "inf" are refused.
    std::replace_if(text.begin(), text.end(), [](char c) { return c == ',' || c == '(' || c == ')'; }, ' ');
    char extra;
    return std::sscanf(text.c_str(), "%lf %lf %c", &a, &b, &extra) == 2 && std::isfinite(a) && std::isfinite(b);
}

// Prompts, reads a line, splits it on whitespace and dispatches on its first word; blank lines and
// unknown words only lead to the next prompt.
void Editor::run()
{
    std::string line;
    while (!ended_) {
        console::out(msg::kEditorPrompt);
        if (!readLine(line))
            break;
        Words words = splitWords(line);
        if (words.empty())
            continue;
        const Entry *e = findSubcommand(kCommands, words[0]);
        if (!e) {
            console::err(format(msg::kEditorUnknown, words[0].c_str()));
            continue;
        }
        (this->*e->run)(words);
    }
}

// False means either the end of input (ended_ is then set) or an unreadable pair (a message is
// already shown); callers tell them apart by ended_.
bool Editor::readPair(const char *prompt, double &a, double &b)
{
    std::string line;
    console::out(prompt);
    if (!readLine(line))
        return false;
    if (parsePair(line, a, b))
        return true;
    console::err(msg::kEditorBadPair);
    return false;
}

// Everything after the command word goes to list_.named; on failure the word it could not match is
// shown after the not-found message.
bool Editor::named(const Words &w, std::vector<int> &indices)
{
    std::string bad;
    if (list_.named(Words(w.begin() + 1, w.end()), false, indices, bad))
        return true;
    console::err(std::string(msg::kGcpNotFound) + ": " + bad + "\n");
    return false;
}

bool Editor::needMapping() const
{
    if (list_.mapping())
        return true;
    console::err(std::string(msg::kNoFunction) + "\n");
    return false;
}

// Asks for IDs until one is zero or negative or the input ends; a bad ID or a bad coordinate pair
// asks for the ID again without storing anything.
void Editor::add(const Words &)
{
    std::string line;
    while (!ended_) {
        console::out(msg::kIdPrompt);
        if (!readLine(line))
            return;
        int id;
        Words words = splitWords(line);
        if (words.size() != 1 || !parseInt(words[0], id)) {
            console::err("An ID number is needed.\n");
            continue;
        }
        if (id <= 0)
            return;
        GcpRecord r;
        r.id = id;
        // The second pair is asked only when the first was read; if either fails, the record is
        // dropped.
        if (!readPair(msg::kXY1Prompt, r.x, r.y) || !readPair(msg::kXY2Prompt, r.u, r.v))
            continue;
        list_.put(r);
    }
}

void Editor::list(const Words &)
{
    std::string text = "     ID           X1           Y1           X2           Y2        DX        DY\n";
    for (const GcpRecord &r : list_.records())
        text += format("%c%6d %12.3f %12.3f %12.3f %12.3f %9.3f %9.3f\n", r.selected ? '*' : ' ', r.id, r.x, r.y,
                       r.u, r.v, tidyZero(r.dx, 3), tidyZero(r.dy, 3));
    if (const auto &m = list_.mapping())
        text += format("Order %d  RMS u %.3f v %.3f total %.3f\n", m->order, m->rmsU, m->rmsV, m->rmsTotal);
    console::out(text);
}

void Editor::remove(const Words &w)
{
    std::vector<int> indices;
    if (!named(w, indices))
        return;
    // Sorting from the highest index down and dropping duplicates removes each record once, and
    // removing the higher ones first keeps the lower indices pointing at their records: {1, 3, 1}
    // becomes {3, 1}.
    std::sort(indices.rbegin(), indices.rend());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    for (int i : indices)
        list_.remove(i);
}

void Editor::setSelection(const Words &w, bool selected)
{
    std::vector<int> indices;
    if (!named(w, indices))
        return;
    for (int i : indices)
        list_.setSelected(i, selected);
}

// Order defaults to 1; only a word that is not an integer is refused here, and range checks are
// left to list_.fit, whose result must be Fitted before anything is printed.
void Editor::fit(const Words &w)
{
    int order = 1;
    if (w.size() > 1 && !parseInt(w[1], order)) {
        console::err("fit ORDER: 0 (bilinear) to 3.\n");
        return;
    }
    if (list_.fit(order) != FitStatus::Fitted)
        return;
    const Mapping &m = *list_.mapping();
    console::out(format("Order %d, %d terms\nX2: %s\nY2: %s\nRMS: %s\n", m.order, m.terms(),
                        formatValues(m.uPoly, "%15.7E").c_str(), formatValues(m.vPoly, "%15.7E").c_str(),
                        formatValues({m.rmsU, m.rmsV, m.rmsTotal}, "%15.7E").c_str()));
}

void Editor::calc(const Words &w)
{
    double x, y;
    std::string rest;
    // Rejoining the words lets "calc 3 4", "calc 3,4" and "calc (3, 4)" all reach parsePair as one
    // text.
    for (std::size_t k = 1; k < w.size(); k++)
        rest += w[k] + " ";
    if (!parsePair(rest, x, y)) {
        console::err(msg::kEditorBadPair);
        return;
    }
    // The pair is checked first, so a bad pair is reported even when there is no mapping.
    if (!needMapping())
        return;
    double u, v;
    list_.mapping()->evaluate(x, y, u, v);
    console::out(format("%.6f %.6f\n", tidyZero(u, 6), tidyZero(v, 6)));
}

void Editor::read(const Words &w)
{
    if (w.size() != 2) {
        console::err("read FILE\n");
        return;
    }
    // The count difference is what is reported; if loadGcpText stops at a bad line, the records
    // read before it stay in the list and are counted.
    int before = list_.count();
    loadGcpText(list_, w[1]);
    console::out(format("%d GCPs read\n", list_.count() - before));
}

void Editor::write(const Words &w)
{
    if (w.size() != 2) {
        console::err("write FILE\n");
        return;
    }
    saveGcpText(list_, w[1]);
}

void Editor::param(const Words &w)
{
    if (w.size() != 2) {
        console::err("param FILE\n");
        return;
    }
    if (needMapping())
        saveParameters(*list_.mapping(), w[1]);
}

void Editor::reverse(const Words &)
{
    list_.reverse();
}

// A grid of nx by ny points over the extent of the GCPs' (X1, Y1), each
// with its (X2, Y2) from the polynomial.
void Editor::grid(const Words &w)
{
    // nx and ny must each be at least 2, so nx - 1 and ny - 1 below are never zero.
    int nx, ny;
    if (w.size() != 3 || !parseInt(w[1], nx) || !parseInt(w[2], ny) || nx < 2 || ny < 2 ||
        nx * ny > kMaxGcps) {
        console::err("grid NX NY: 2 or more each, at most 300 points.\n");
        return;
    }
    if (!needMapping() || list_.count() == 0)
        return;
    // The bounds start from the first record, which exists because the count was checked above.
    double x0 = list_.records()[0].x, x1 = x0, y0 = list_.records()[0].y, y1 = y0;
    for (const GcpRecord &r : list_.records()) {
        x0 = std::min(x0, r.x);
        x1 = std::max(x1, r.x);
        y0 = std::min(y0, r.y);
        y1 = std::max(y1, r.y);
    }
    GcpList grid;
    for (int j = 0; j < ny; j++)
        for (int i = 0; i < nx; i++) {
            GcpRecord r;
            // IDs run row by row from 1: with nx 3, the point at i 2, j 1 gets 1 * 3 + 2 + 1 = 6.
            r.id = j * nx + i + 1;
            // i runs from 0 to nx - 1, so the points reach both ends of the extent: with x0 0, x1
            // 10 and nx 3 they are 0, 5 and 10.
            r.x = x0 + (x1 - x0) * i / (nx - 1);
            r.y = y0 + (y1 - y0) * j / (ny - 1);
            list_.mapping()->evaluate(r.x, r.y, r.u, r.v);
            grid.add(r);
        }
    // The grid goes only to the file named by msg::kGridFile; list_ is left unchanged.
    if (saveGcpText(grid, msg::kGridFile))
        console::out(format("%d GCPs written to %s\n", grid.count(), msg::kGridFile));
}

}  // namespace

void editGcps(GcpList &list, const LineReader &read)
{
    Editor(list, read).run();
}

program::Outcome runGeocalc(const std::string &, int, const char *const *)
{
    GcpList list;
    // The list is local, so only what write, param or grid saved outlasts the call; the outcome is
    // Succeeded however the session ends.
    editGcps(list, [](std::string &line) { return console::readLine(line); });
    return program::Succeeded;
}

}  // namespace quib::analysis
