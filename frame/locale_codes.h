// Language codes of the platform query: a POSIX locale name (as LC_ALL,
// LC_MESSAGES or LANG hold it) turned into a 16-bit language id, and the id
// into the two-letter code programs have always been handed ("us", "gr",
// "ch"...), which is not ISO 639 for every language.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The id of a name such as "de_AT.UTF-8" or "sr_RS@latin": the language's
// id for its territory when the table knows the pair, else its default id;
// "C" and "POSIX" are US English; 0 for a language the table does not know.
uint16_t locale_langid_from_posix(std::string_view name);

// The table's upper-case code for the id, null when the id is not in it.
const char* locale_table_code(uint16_t langid);

// The answer: the table's code lower-cased with "el" -> "gr" and
// "en" -> "us"; "us" for an id not in the table.
std::string locale_code_for_langid(uint16_t langid);
