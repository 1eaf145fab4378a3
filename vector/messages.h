// Messages of the table, shapefile and tile commands.
#pragma once

namespace quib::vector::msg {

// dBase files.
inline constexpr const char *kDbfOpen = "Error in open:%s\n";
inline constexpr const char *kDbfMalloc = "readdBase - error in malloc\n";
inline constexpr const char *kDbfRead = "readdBase - error in read\n";
inline constexpr const char *kDbfFields = "readdBase - field descriptions beyond the record length\n";
inline constexpr const char *kDbfShort = "readdBase - the file holds %d of the %d records its header counts\n";
inline constexpr const char *kDbfWriteOpen = "writedBase - error in open";
inline constexpr const char *kDbfWriteHead = "writedBase - error in writing head\n";
inline constexpr const char *kDbfWriteData = "writedBase - error in writing data\n";

// gtable objects.
inline constexpr const char *kGtableCreateUsage = " id options";
inline constexpr const char *kGtableCreateFailed = "Error in create dBase obj";
inline constexpr const char *kGtableInfoUsage = " fileName";
inline constexpr const char *kGtableUsage =
    " [addfields addrecord aselect config cget class clone close count countdeletions countselections deletefields "
    "deleterecords eraserecords getdatablock getfield getindex getrecord getstatus info insertfields insertrecords "
    "isselected match modified purge recordsize renamefield select selectonly setblank setdatablock setfield "
    "setrecord undeleterecords unselect unselectonly version]";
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
inline constexpr const char *kEvalError = "\nError in eval: ";
inline constexpr const char *kCellDialog =
    "quib.dialog .gtable_dialog gtable     {Error in parsing cell %s at(%d,%d) for value:%s} question 0 Skip Abort";

}  // namespace quib::vector::msg
