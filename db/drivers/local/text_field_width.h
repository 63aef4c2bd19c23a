// The width of the character field that a new dBASE table gives a text field of no declared
// length (SQLite's TEXT, PostgreSQL's text): the longest value seen, where every value fits a
// character field exactly; a memo field otherwise. A memo of dBASE III takes a whole 512-byte
// block however short it is, so short texts in memos make a memo file many times their size.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "types/field_type.h"
#include "types/value.h"

namespace db::local {

// A dBASE character field holds at most this many bytes.
constexpr int kMaxCharacterWidth = 254;
// What a value asks of a character field: no width (-1) when a character field cannot give it
// back as it is (a trailing blank, which the field's padding swallows; bytes rather than text).
constexpr int kNeedsMemo = -1;

// The fields of a new table of that file that take their width from the values: in a dBASE
// table, the text fields of no declared length (TFieldDef::UnsizedText); a memo stays a memo.
std::vector<std::size_t> TextFieldsSizedByValues(const std::string& fileName, const std::vector<TFieldDef>& fields);
// The bytes the value takes in a character field (its UTF-8 length, which no single- or
// double-byte code page exceeds), or kNeedsMemo.
int CharacterWidthNeeded(const Value& value);
// The width of the widest of `needs` and `current`, widened at least twice over so that values
// a little longer later do not make the table again and again; kNeedsMemo past
// kMaxCharacterWidth or when any need is kNeedsMemo.
int WidenedWidth(int current, int needed);

}  // namespace db::local
