// The dictionary of DICOM element names: a default set of common elements,
// extended and replaced through `dicom add`. Entries are chained records in
// an integer-keyed table, one chain per tag.
#include <cstdio>
#include <cstring>
#include <new>

#include "frame/package.h"
#include "frame/text.h"
#include "quib/gmem.h"
#include "ramimg/formats/dicom.h"

namespace quib::ramimg::dicom {

namespace {

// One row of the built-in table: the tag's group and element, the two-letter VR text, the two
// multiplicity numbers and the name. dictionary() turns each row into a heap entry through
// newEntry.
struct DefaultEntry {
    unsigned group, element;
    const char *vr;
    int vm1, vm2;
    const char *name;
};

// Elements of the file meta information, the patient, study, series and
// image modules, and what the pixel reader needs.
const DefaultEntry kDefaults[] = {
    {0x0002, 0x0000, "UL", 1, 1, "FileMetaInformationGroupLength"},
    {0x0002, 0x0001, "OB", 1, 1, "FileMetaInformationVersion"},
    {0x0002, 0x0002, "UI", 1, 1, "MediaStorageSOPClassUID"},
    {0x0002, 0x0003, "UI", 1, 1, "MediaStorageSOPInstanceUID"},
    {0x0002, 0x0010, "UI", 1, 1, "TransferSyntaxUID"},
    {0x0002, 0x0012, "UI", 1, 1, "ImplementationClassUID"},
    {0x0002, 0x0013, "SH", 1, 1, "ImplementationVersionName"},
    {0x0008, 0x0005, "CS", 1, 0, "SpecificCharacterSet"},
    {0x0008, 0x0008, "CS", 2, 0, "ImageType"},
    {0x0008, 0x0012, "DA", 1, 1, "InstanceCreationDate"},
    {0x0008, 0x0013, "TM", 1, 1, "InstanceCreationTime"},
    {0x0008, 0x0016, "UI", 1, 1, "SOPClassUID"},
    {0x0008, 0x0018, "UI", 1, 1, "SOPInstanceUID"},
    {0x0008, 0x0020, "DA", 1, 1, "StudyDate"},
    {0x0008, 0x0021, "DA", 1, 1, "SeriesDate"},
    {0x0008, 0x0022, "DA", 1, 1, "AcquisitionDate"},
    {0x0008, 0x0023, "DA", 1, 1, "ContentDate"},
    {0x0008, 0x0030, "TM", 1, 1, "StudyTime"},
    {0x0008, 0x0031, "TM", 1, 1, "SeriesTime"},
    {0x0008, 0x0032, "TM", 1, 1, "AcquisitionTime"},
    {0x0008, 0x0033, "TM", 1, 1, "ContentTime"},
    {0x0008, 0x0050, "SH", 1, 1, "AccessionNumber"},
    {0x0008, 0x0060, "CS", 1, 1, "Modality"},
    {0x0008, 0x0070, "LO", 1, 1, "Manufacturer"},
    {0x0008, 0x0080, "LO", 1, 1, "InstitutionName"},
    {0x0008, 0x0090, "PN", 1, 1, "ReferringPhysicianName"},
    {0x0008, 0x1030, "LO", 1, 1, "StudyDescription"},
    {0x0008, 0x103e, "LO", 1, 1, "SeriesDescription"},
    {0x0008, 0x1090, "LO", 1, 1, "ManufacturerModelName"},
    {0x0010, 0x0010, "PN", 1, 1, "PatientName"},
    {0x0010, 0x0020, "LO", 1, 1, "PatientID"},
    {0x0010, 0x0030, "DA", 1, 1, "PatientBirthDate"},
    {0x0010, 0x0040, "CS", 1, 1, "PatientSex"},
    {0x0010, 0x1010, "AS", 1, 1, "PatientAge"},
    {0x0018, 0x0015, "CS", 1, 1, "BodyPartExamined"},
    {0x0018, 0x0050, "DS", 1, 1, "SliceThickness"},
    {0x0018, 0x0060, "DS", 1, 1, "KVP"},
    {0x0018, 0x0088, "DS", 1, 1, "SpacingBetweenSlices"},
    {0x0018, 0x1063, "DS", 1, 1, "FrameTime"},
    {0x0018, 0x1065, "DS", 1, 0, "FrameTimeVector"},
    {0x0018, 0x1151, "IS", 1, 1, "XRayTubeCurrent"},
    {0x0018, 0x5100, "CS", 1, 1, "PatientPosition"},
    {0x0020, 0x000d, "UI", 1, 1, "StudyInstanceUID"},
    {0x0020, 0x000e, "UI", 1, 1, "SeriesInstanceUID"},
    {0x0020, 0x0010, "SH", 1, 1, "StudyID"},
    {0x0020, 0x0011, "IS", 1, 1, "SeriesNumber"},
    {0x0020, 0x0012, "IS", 1, 1, "AcquisitionNumber"},
    {0x0020, 0x0013, "IS", 1, 1, "InstanceNumber"},
    {0x0020, 0x0020, "CS", 2, 2, "PatientOrientation"},
    {0x0020, 0x0032, "DS", 3, 3, "ImagePositionPatient"},
    {0x0020, 0x0037, "DS", 6, 6, "ImageOrientationPatient"},
    {0x0020, 0x0052, "UI", 1, 1, "FrameOfReferenceUID"},
    {0x0020, 0x1041, "DS", 1, 1, "SliceLocation"},
    {0x0028, 0x0002, "US", 1, 1, "SamplesPerPixel"},
    {0x0028, 0x0004, "CS", 1, 1, "PhotometricInterpretation"},
    {0x0028, 0x0006, "US", 1, 1, "PlanarConfiguration"},
    {0x0028, 0x0008, "IS", 1, 1, "NumberOfFrames"},
    {0x0028, 0x0009, "AT", 1, 0, "FrameIncrementPointer"},
    {0x0028, 0x0010, "US", 1, 1, "Rows"},
    {0x0028, 0x0011, "US", 1, 1, "Columns"},
    {0x0028, 0x0030, "DS", 2, 2, "PixelSpacing"},
    {0x0028, 0x0100, "US", 1, 1, "BitsAllocated"},
    {0x0028, 0x0101, "US", 1, 1, "BitsStored"},
    {0x0028, 0x0102, "US", 1, 1, "HighBit"},
    {0x0028, 0x0103, "US", 1, 1, "PixelRepresentation"},
    {0x0028, 0x0106, "US", 1, 1, "SmallestImagePixelValue"},
    {0x0028, 0x0107, "US", 1, 1, "LargestImagePixelValue"},
    {0x0028, 0x1050, "DS", 1, 0, "WindowCenter"},
    {0x0028, 0x1051, "DS", 1, 0, "WindowWidth"},
    {0x0028, 0x1052, "DS", 1, 1, "RescaleIntercept"},
    {0x0028, 0x1053, "DS", 1, 1, "RescaleSlope"},
    {0x0028, 0x1054, "LO", 1, 1, "RescaleType"},
    {0x0028, 0x1101, "US", 3, 3, "RedPaletteColorLookupTableDescriptor"},
    {0x0028, 0x1102, "US", 3, 3, "GreenPaletteColorLookupTableDescriptor"},
    {0x0028, 0x1103, "US", 3, 3, "BluePaletteColorLookupTableDescriptor"},
    {0x0028, 0x1201, "OW", 1, 1, "RedPaletteColorLookupTableData"},
    {0x0028, 0x1202, "OW", 1, 1, "GreenPaletteColorLookupTableData"},
    {0x0028, 0x1203, "OW", 1, 1, "BluePaletteColorLookupTableData"},
    {0x7fe0, 0x0010, "OW", 1, 1, "PixelData"},
};

// Keeps the table pointer in a function-local static, so it is null until first use. Returning a
// reference lets dictionary() build the table and releaseDictionary() clear it through the same
// slot.
Tcl_HashTable *&table()
{
    static Tcl_HashTable *t = nullptr;
    return t;
}

// Set once by ensureExitStep. The exit callback is therefore registered at most once, however
// often the dictionary is released and built again.
bool exitStepRegistered = false;

// Allocates one zeroed block that holds the record followed by the name's characters, so a single
// gmemFree releases both. Returns null when the allocation fails; dictionary() turns that into
// bad_alloc and addEntry into false.
DictEntry *newEntry(unsigned group, unsigned element, const std::string &vr, int vm1, int vm2,
                    const std::string &name)
{
    auto *e = static_cast<DictEntry *>(gmemCalloc(sizeof(DictEntry) + name.size(), "dicomAdd"));
    if (!e)
        return nullptr;
    // Group and element are truncated to 16 bits, so a value above 0xFFFF keeps only its low half;
    // 0x10008 is stored as 0x0008.
    e->group = std::uint16_t(group);
    e->element = std::uint16_t(element);
    // "%.2s" copies at most two characters of the VR, and snprintf terminates within vr. "UL2" is
    // stored as "UL", and a shorter text is stored as it stands.
    std::snprintf(e->vr, sizeof e->vr, "%.2s", vr.c_str());
    e->vm1 = vm1;
    e->vm2 = vm2;
    std::memcpy(e->name, name.c_str(), name.size() + 1);
    return e;
}

// Keys the table on tagOf(group, element) and takes ownership of e. It returns true in every case,
// so addEntry fails only when the allocation in newEntry does.
bool put(Tcl_HashTable *t, DictEntry *e)
{
    const std::uintptr_t key = tagOf(e->group, e->element);
    int isNew = 0;
    // isNew tells whether the tag was absent. For a tag already present the same hash slot is
    // reused, and its old records are freed before e is stored.
    Tcl_HashEntry *h = createHashEntry(t, reinterpret_cast<const void *>(key), &isNew);
    if (!isNew) {
        // A new definition replaces the whole chain of the tag.
        auto *old = static_cast<QuibChainRecord *>(getHashValue(h));
        while (old) {
            QuibChainRecord *next = old->next;
            gmemFree(old);
            old = next;
        }
    }
    // e alone is now the value for the tag, so a lookup of this tag finds only the newest
    // definition.
    setHashValue(h, e);
    return true;
}

}  // namespace

// The first call builds the table from kDefaults and throws bad_alloc if the table or any entry
// cannot be allocated. Later calls return the same table until releaseDictionary clears the slot;
// the next call then rebuilds the defaults only.
Tcl_HashTable *dictionary()
{
    Tcl_HashTable *&t = table();
    if (t)
        return t;
    t = createIntHashTable();
    if (!t)
        throw std::bad_alloc();
    // Every tag in kDefaults is distinct, so each row creates a new slot and none replaces
    // another.
    for (const DefaultEntry &d : kDefaults) {
        DictEntry *e = newEntry(d.group, d.element, d.vr, d.vm1, d.vm2, d.name);
        if (!e)
            throw std::bad_alloc();
        put(t, e);
    }
    // Reached only after every default is stored.
    ensureExitStep();
    return t;
}

// The flag is set before atPackageExit is called, so a later call cannot register releaseAll a
// second time.
void ensureExitStep()
{
    if (!exitStepRegistered) {
        exitStepRegistered = true;
        frame::atPackageExit([] { releaseAll(); });
    }
}

// Uses the same integer key that put builds. Calling lookup builds the default dictionary if it
// does not exist yet. Returns null when no entry has this tag.
const DictEntry *lookup(std::uint32_t tag)
{
    Tcl_HashEntry *h = findHashEntry(dictionary(), reinterpret_cast<const void *>(std::uintptr_t(tag)));
    return h ? static_cast<const DictEntry *>(getHashValue(h)) : nullptr;
}

// Builds the defaults before adding. An added entry then replaces a default with the same tag, and
// a later first build cannot overwrite it.
bool addEntry(unsigned group, unsigned element, const std::string &vr, int vm1, int vm2, const std::string &name)
{
    Tcl_HashTable *t = dictionary();
    DictEntry *e = newEntry(group, element, vr, vm1, vm2, name);
    return e && put(t, e);
}

std::string entryText(const DictEntry &e)
{
    // A name containing a space or tab is double-quoted so the text splits back into six words.
    // Group 0x10, element 0x10, VR PN, 1 1 and "Patient Name" give: 0010 0010 PN 1 1 "Patient
    // Name".
    const bool blank = std::strpbrk(e.name, " \t") != nullptr;
    return format(blank ? "%04x %04x %s %d %d \"%s\"" : "%04x %04x %s %d %d %s", e.group, e.element, e.vr, e.vm1,
                  e.vm2, e.name);
}

// The slot is reset to null after the table is deleted. The next dictionary() call rebuilds only
// the defaults, so entries added earlier are gone.
void releaseDictionary()
{
    Tcl_HashTable *&t = table();
    deleteDicomHashTable(t);
    t = nullptr;
}

}  // namespace quib::ramimg::dicom
