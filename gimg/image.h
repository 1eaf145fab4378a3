// Operations on gimg images shared by the files of this folder: the image
// type, configuration, tables, colours, drawing and the image command.
#pragma once

#include <cstdint>

#include <tcl.h>

#include <string>
#include <vector>

#include "gimg/model.h"
#include "ramimg/image.h"

namespace quib::gimg {

// ------------------------------------------------------------ registry.cpp

// Registers the image type in this thread (once) and the table of images.
int registerImageType();
// Takes a free slot of the table; false when the table is full.
bool addToRegistry(Gimg *g);
void removeFromRegistry(Gimg *g);
// The image behind a command name, or null.
Gimg *findGimg(Tcl_Interp *interp, std::string_view name);
// Every image, in slot order.
std::vector<Gimg *> allGimgs();

// ------------------------------------------------------------- display.cpp

// The toolkit's procedures of the image type.
extern Tk_ImageType imageType;
// Tells the toolkit that the whole view changed (its size may have too).
void imageChanged(Gimg *g);
// Tells the toolkit that the backing pixmap was drawn on: the widgets
// copy it again.
void pixmapChanged(Gimg *g);
// Tells the toolkit that a rectangle of the source image changed.
void sourceChanged(Gimg *g, int x, int y, int w, int h);
// Redraws at once: pending idle work (the widgets' redisplay) is run.
void runIdleWork();
// What the rendering of the view reads.
RenderSetup renderSetup(Gimg *g);
// Whether the mask layers are shown.
bool hasOverlay(const Gimg *g);
// Paints the mask layers over a rendered canvas rectangle, in the screen's
// foreground and background pixels or in the given ones (a dump's own).
void paintOverlay(Gimg *g, int x, int y, int w, int h, Surface &surface);
void paintOverlay(Gimg *g, int x, int y, int w, int h, Surface &surface, std::uint32_t fg, std::uint32_t bg);
// Renders the whole view into the backing pixmap.
bool makePixmap(Gimg *g);

// ----------------------------------------------------------- configure.cpp

// Applies option words (create: every option, with defaults), then the
// apply step; on failure the previous options are put back.
int configure(Gimg *g, int objc, Tcl_Obj *const objv[], bool creating);
// Releases the attached image.
void releaseImage(Gimg *g);
// Makes img (opened with one anonymous use, which passes to the image)
// the image shown, under the -file word name.
void attachImage(Gimg *g, RAMIMG *img, const std::string &name);
// Sets a string option of the record (ckalloc'ed; empty is null).
void setOptionString(char *&field, const char *value);
// The apply step after a change made outside configure (volume, palette,
// orientation): clamps, view, endpoints, palette fix-ups, colours, tables.
bool applyView(Gimg *g, std::string &error);
// The description, colour table and transparent index are taken over
// from the attached image; a freshly attached one also chooses the bands
// and colours that -palette Default stands for.
void takeOverImage(Gimg *g, bool fresh);
// Parses -maskclass, opens -maskfile and settles the mask options (apply
// step); false with the message in error.
bool applyMask(Gimg *g, std::string &error);
void releaseMask(Gimg *g);
// The mask image while it is there (the image shown for "Default").
RAMIMG *maskImage(const Gimg *g);
// The colours the image fixes in the palette: -foreground and -background
// for a 1-bit X bitmap, the colour of the transparent index.
void fixColours(Gimg *g);

// -------------------------------------------------------------- tables.cpp

// Statistics of the view's bands; palette views: the index band and the
// red, green and blue of the palette weighted by the index histogram.
bool viewStatistics(Gimg *g, std::vector<ramimg::BandStats> &out, bool discard = false);
// Rebuilds the enhancement tables with -func and -std.
void rebuildTables(Gimg *g);
// The band shown by channel ch, or -1 (palette views: 0 ... 2 for red,
// green and blue).
int channelBand(const Gimg *g, int ch);
bool oneBandView(const Gimg *g);
// The band of palette indices of a palette view.
int indexBand(const Gimg *g);
// The line filter of -sharpness, -emboss, -filterdir and -filterbg.
Filter currentFilter(const Gimg *g);

// ------------------------------------------------------------- colours.cpp

// Allocates the colours an 8-bit screen needs (when what they are made
// for changed) and prepares the composition of display pixels.
void prepareColours(Gimg *g);
void releaseColours(Gimg *g);

// ----------------------------------------------------------- image_cmd.cpp

int imageCommand(ClientData data, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

// Subcommands of the other files, called with the image and the words
// after the subcommand.
struct SubCall {
    Gimg *g;
    Tcl_Interp *interp;
    int objc;               // words after the subcommand
    Tcl_Obj *const *objv;
    std::string_view name;  // the image command's name
    std::string_view sub;   // the subcommand word as given
    const char *fullName;   // and its full name
    std::string_view word(int i) const;
    std::string str(int i) const { return std::string(word(i)); }
};

// An index "%d" or a range "%d-%d" within 0 ... limit - 1.
bool indexRange(const std::string &word, int limit, int &lo, int &hi);

int cmdSeek(SubCall &c);
int cmdAnimate(SubCall &c);
void stopAnimation(Gimg *g);
int cmdEnhance(SubCall &c);
int cmdGetLookup(SubCall &c);
int cmdSetLookup(SubCall &c);
int cmdSetRange(SubCall &c);
int cmdGetIndices(SubCall &c);
int cmdSetIndices(SubCall &c);
int cmdHist(SubCall &c);
int cmdStats(SubCall &c);
int cmdPixel(SubCall &c);
int cmdSetPixel(SubCall &c);
int cmdConvert(SubCall &c);
int cmdDisplayPixel(SubCall &c);
int cmdCopy(SubCall &c);
int cmdLine(SubCall &c);
int cmdProfile(SubCall &c);
int cmdSection(SubCall &c);
int cmdMask(SubCall &c);
int cmdDump(SubCall &c);
int cmdCapture(SubCall &c);
int cmdGraph(SubCall &c);

}  // namespace quib::gimg
