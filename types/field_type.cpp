/*
 * Keeps the display texts at their enumerators' positions (ftBCD is 8, so "BCD" is the ninth
 * entry) and tells blob-like types from the rest, answering false for a type it does not list,
 * ftBytes and ftVarBytes included.
 */
#include "types/field_type.h"

namespace db {

const std::array<const char*, kFieldTypeCount> FieldTypeText = {
    "Unknown",  "String",  "Smallint", "Integer",    "Word",     "Boolean",     "Float",      "Currency",
    "BCD",      "Date",    "Time",     "DateTime",   "Bytes",    "VarBytes",    "AutoInc",    "Blob",
    "Memo",     "Graphic", "FmtMemo",  "ParadoxOle", "DBaseOle", "TypedBinary", "Cursor",
};

bool FieldTypeIsBlob(TFieldType type) {
    switch (type) {
        case ftBlob:
        case ftMemo:
        case ftGraphic:
        case ftFmtMemo:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
            return true;
        default:
            return false;
    }
}

}  // namespace db
