// Messages of the table, shapefile and tile commands.
#pragma once

namespace quib::vector::msg {

// dBase files.
inline constexpr const char *kDbfOpen = "Error in open:%s\n";
// Each constant is an inline constexpr pointer, so every translation unit that includes this
// header shares one definition; the dBase read messages end in a newline, which suits printing
// them directly.
inline constexpr const char *kDbfMalloc = "readdBase - error in malloc\n";
inline constexpr const char *kDbfRead = "readdBase - error in read\n";
inline constexpr const char *kDbfFields = "readdBase - field descriptions beyond the record length\n";
// Takes two int arguments in order, the records actually present and then the count in the header,
// e.g. 7 and 10 give "holds 7 of the 10 records".
inline constexpr const char *kDbfShort = "readdBase - the file holds %d of the %d records its header counts\n";
// Holds no format placeholder and, unlike the other write messages here, no trailing newline.
inline constexpr const char *kDbfWriteOpen = "writedBase - error in open";
inline constexpr const char *kDbfWriteHead = "writedBase - error in writing head\n";
inline constexpr const char *kDbfWriteData = "writedBase - error in writing data\n";

// gtable objects.
inline constexpr const char *kGtableCreateUsage = " id options";
// Plain text with no placeholder or newline, like the object-command messages that follow.
inline constexpr const char *kGtableCreateFailed = "Error in create dBase obj";
inline constexpr const char *kGtableInfoUsage = " fileName";
// Begins with a space and lists the subcommand names in brackets, so it reads as a synopsis when
// placed right after a command name.
inline constexpr const char *kGtableUsage =
    " [addfields addrecord aselect config cget class clone close count countdeletions countselections deletefields "
    "deleterecords eraserecords getdatablock getfield getindex getrecord getstatus info insertfields insertrecords "
    "isselected match modified purge recordsize renamefield select selectonly setblank setdatablock setfield "
    "setrecord undeleterecords unselect unselectonly version]";
// These short messages carry no placeholders, so they can be used as they stand without
// formatting.
inline constexpr const char *kUndefinedObject = "Undefined object";
inline constexpr const char *kUnknownCommand = "Unknown command";
inline constexpr const char *kInvalidIndex = "Invalid index";
inline constexpr const char *kFieldDefinition = "Error in parsing field definition";
inline constexpr const char *kFieldDefList = "Error in parsing fieldDefList";
inline constexpr const char *kFieldDef = "Error in parsing fieldDef";
inline constexpr const char *kFieldExists = "Field alreay exists";
inline constexpr const char *kDuplicateFields = "Can't add duplicated fields";
inline constexpr const char *kFieldList = "Error in parsing fieldList";
inline constexpr const char *kAddFields = "Error in adding fields";
inline constexpr const char *kInsertPosition = "Invalid position to insert fields";
inline constexpr const char *kFieldName = "Invalid fieldName";
inline constexpr const char *kDeleteFields = "Error in deleting fields";
// Ends with a space so that a field name placed after it reads as one phrase, e.g. "can't find
// field AREA".
inline constexpr const char *kNoField = "can't find field ";
inline constexpr const char *kNameTooLarge = "the new field name is too large";
inline constexpr const char *kParseFields = "Error in parsing fields";
inline constexpr const char *kAddRecord = "Error in adding record";
inline constexpr const char *kRecordPosition = "Invalid record number or position";
inline constexpr const char *kInsertRecord = "Error in inserting record";
inline constexpr const char *kErasePosition = "Invalid record position";
inline constexpr const char *kRecordIndex = "Invalid record index";
inline constexpr const char *kSetFields = "Error in setting fields";
inline constexpr const char *kSplitFieldList = "Error in spliting fieldList";
inline constexpr const char *kParseScripts = "Error in parse scripts";
inline constexpr const char *kUnknownAction = "Unknown action";
// Starts with a newline and ends with a space, so the text placed after it begins on its own line
// after the colon.
inline constexpr const char *kEvalError = "\nError in eval: ";
// A script command rather than a plain message, with four printf placeholders in order: a string,
// two ints for the position, then the value string.
inline constexpr const char *kCellDialog =
    "quib.dialog .gtable_dialog gtable     {Error in parsing cell %s at(%d,%d) for value:%s} question 0 Skip Abort";

// Shapefiles.
inline constexpr const char *kShapeOpen = "Error in open:%s\n";
// Like the dBase read messages, the shapefile read and write messages end in a newline.
inline constexpr const char *kShapeInvalidId = "Invalid shape ID\n";
// Takes two ints, the file length first and the index length second, both counted in words as the
// text states.
inline constexpr const char *kShapeInconsistent =
    "Inconsistent shape sizes - file length:%d words; index length:%d words\n";
inline constexpr const char *kShapeBadLengths = "bad record nWords: %d\n";
// Takes one int, the number of the damaged record.
inline constexpr const char *kShapeDamaged = "shape record %d is damaged; the records before it are read\n";
inline constexpr const char *kShapeWriteOpen = "writeShape - error in open shape data file\n";
inline constexpr const char *kShapeWriteIndex = "writeShape - error in open shape index file\n";
inline constexpr const char *kShapeWriteData = "Error in writing in saveShapeHead\n";

// shape objects.
inline constexpr const char *kShapeCreateUsage = " id options";
// Starts with a space to follow a command name, like the other synopsis strings.
inline constexpr const char *kShapeInfoUsage = " shapeFile";
// Same bracketed layout as the gtable list, but with the shape subcommands.
inline constexpr const char *kShapeUsage =
    " [addrecord area aselect bbox centroid config cget class clone close count countdeletions countselections "
    "deleteshape id initialize info insertrecord isselected langle length match mvalues parts patchtypes projdef "
    "projection purge save select selectonly setmvalues setpatchtypes setrecord setvertices setzvalues setrange type "
    "undeleteshap unselect unselectonly vangle version vertex vparts zvalues]";
inline constexpr const char *kShapeIndex = "invalid index";
// Ends after "Should be" with no trailing space or punctuation, so any text placed after it needs
// its own separator.
inline constexpr const char *kShapeIdInvalid = "Invalid shapeID. Should be";
inline constexpr const char *kParseVertices = "Error in parsing verticeList";
inline constexpr const char *kParseParts = "Error in parsing partList";
inline constexpr const char *kPartSpec = "Invalid part sepcification";
inline constexpr const char *kParseM = "Error in parsing mvalueList";
inline constexpr const char *kUnequalM = "Unequal numbers of veritces and m values";
inline constexpr const char *kParseZ = "Error in parsing zvalueList";
inline constexpr const char *kUnequalZ = "Unequal numbers of veritces and z values";
inline constexpr const char *kParseTypes = "Error in parsing typeList";
inline constexpr const char *kUnequalTypes = "Unequal numbers of types and parts";
inline constexpr const char *kNoArea = "shape object does not have area.";
inline constexpr const char *kNoLength = "shape object does not have length.";
inline constexpr const char *kInvalidOffset = "Invalid offset";
inline constexpr const char *kParseVertexList = "Error in parsing vertexList";
inline constexpr const char *kVertexCount = "Invalid number of vertices";
inline constexpr const char *kZCount = "Invalid number of zvalues";
inline constexpr const char *kMCount = "Invalid number of measurements";
inline constexpr const char *kTypeCount = "Invalid number of patch types";
// This message and the next two begin with a space so that they can follow a name and complete the
// sentence.
inline constexpr const char *kNoZ = " has no z values";
inline constexpr const char *kNoM = " has no measurement values";
inline constexpr const char *kNoPatch = " is not a multipatch shape object";
// The record-numbered forms take one int and have no trailing newline.
inline constexpr const char *kRecordNoZ = "record %d has no z values";
inline constexpr const char *kRecordNoM = "record %d has no measurement values";
inline constexpr const char *kParseProjection = "Error in parsing projection definition";
inline constexpr const char *kInvalidProjection = "Invalid projection definition";
inline constexpr const char *kProjectionUnknown = "The current projection is unknown";
inline constexpr const char *kNotInvertible = "The current projection is not invertible";
// Takes two ints, the vertex first and the record second, which is the reverse of the
// record-then-item order a reader might expect.
inline constexpr const char *kProjectFailed = "Error in projecting vertex %d of record %d";


// terra.create and terra objects.
inline constexpr const char *kTerraCreateUsage = " id options";
// A bracketed subcommand list with a leading space, used the same way as the other usage strings.
inline constexpr const char *kTerraCommands =
    " [config cget class clone close count define exists gettile group index pixelsize puttile range save scale "
    "scene size theme tilecap tileinfo title version]";
inline constexpr const char *kInvalidTheme = "Invalid theme";
inline constexpr const char *kInvalidScale = "Invalid scale";
inline constexpr const char *kInvalidGroup = "Invalid group";
inline constexpr const char *kInvalidGroupId = "Invalid group id";
inline constexpr const char *kDefineFailed = "Error in creating terra object";
// The encode and decode messages carry no placeholders.
inline constexpr const char *kEncodeFailed = "Error in base64 encoding";
inline constexpr const char *kDecodeFailed = "Error in base64 decoding";
inline constexpr const char *kTileExists = "tile already exists";
inline constexpr const char *kNoTileString = "fail to find tile string";
inline constexpr const char *kPutFailed = "fail to put tile";
// Holds six printf placeholders in order, string, int, string, int, int, int, which is the same
// count as the arguments named in the define synopsis below.
inline constexpr const char *kTitle = "Terra.%s.%d.%s.%d.%d.%d";
// The synopsis strings each start with a space so that they can follow the subcommand name.
inline constexpr const char *kDefineSynopsis = " group theme scale scene x y";
inline constexpr const char *kTileIdSynopsis = " tileId";
// Square brackets mark the optional tileVar argument, as they do in the index and range synopses.
inline constexpr const char *kGettileSynopsis = " tileId [tileVar]";
inline constexpr const char *kPuttileSynopsis = " tileId tileString";
inline constexpr const char *kIndexSynopsis = " [tileId]";
inline constexpr const char *kRangeSynopsis = " [map]";

}  // namespace quib::vector::msg
