// The two tables behind the language code: POSIX names to language ids, and
// language ids to codes.
#include "frame/locale_codes.h"

#include <cctype>

namespace {

// Unfilled ids are zero, which ends a short row. The ES row fills all 20 places and has no closing
// zero, so readers must also stop at the array's end, and one more id there needs a larger array.
struct CodeRow {
    const char* code;
    uint16_t ids[20];  // ends at the first 0
};

// Every id the answer knows, by code.
const CodeRow kCodes[] = {
    {"AR", {0x0401, 0x0801, 0x0C01, 0x1001, 0x1401, 0x1801, 0x1C01, 0x2001, 0x2401, 0x2801, 0x2C01, 0x3001, 0x3401,
            0x3801, 0x3C01, 0x4001}},
    {"BG", {0x0402}}, {"CA", {0x0403}}, {"CS", {0x0405}}, {"DA", {0x0406}}, {"EL", {0x0408}}, {"FI", {0x040B}},
    {"HE", {0x040D}}, {"HU", {0x040E}}, {"IS", {0x040F}}, {"JP", {0x0411}}, {"KO", {0x0412}}, {"PL", {0x0415}},
    {"RO", {0x0418}}, {"RU", {0x0419}}, {"HR", {0x041A}}, {"SK", {0x041B}}, {"SQ", {0x041C}}, {"TH", {0x041E}},
    {"TR", {0x041F}}, {"IN", {0x0421}}, {"UK", {0x0422}}, {"SL", {0x0424}}, {"ET", {0x0425}}, {"LV", {0x0426}},
    {"FA", {0x0429}}, {"VI", {0x042A}}, {"HY", {0x042B}}, {"EU", {0x042D}}, {"MK", {0x042F}}, {"AF", {0x0436}},
    {"FO", {0x0438}}, {"HI", {0x0439}}, {"KK", {0x043F}}, {"KY", {0x0440}}, {"SW", {0x0441}}, {"TT", {0x0444}},
    {"PA", {0x0446}}, {"GU", {0x0447}}, {"OR", {0x0448}}, {"TA", {0x0449}}, {"TE", {0x044A}}, {"AS", {0x044D}},
    {"SA", {0x044F}}, {"MO", {0x0450}}, {"GL", {0x0456}}, {"KN", {0x0457}}, {"SY", {0x045A}}, {"DI", {0x0465}},
    {"CH", {0x0404, 0x0804}},
    {"ZH", {0x0C04, 0x1004, 0x1404}},
    {"DE", {0x0407, 0x0807, 0x0C07, 0x1007, 0x1407}},
    {"EN", {0x0409, 0x0809, 0x0C09, 0x1009, 0x1409, 0x1809, 0x1C09, 0x2009, 0x2409, 0x2809, 0x2C09, 0x3009, 0x3409}},
    {"ES", {0x040A, 0x080A, 0x0C0A, 0x100A, 0x140A, 0x180A, 0x1C0A, 0x200A, 0x240A, 0x280A, 0x2C0A, 0x300A, 0x340A,
            0x380A, 0x3C0A, 0x400A, 0x440A, 0x480A, 0x4C0A, 0x500A}},
    {"FR", {0x040C, 0x080C, 0x0C0C, 0x100C, 0x140C, 0x180C}},
    {"IT", {0x0410, 0x0810}}, {"NL", {0x0413, 0x0813}}, {"NO", {0x0414, 0x0814}}, {"PT", {0x0416, 0x0816}},
    {"SR", {0x081A, 0x0C1A}}, {"SV", {0x041D, 0x081D}}, {"UR", {0x0420, 0x0820}}, {"LT", {0x0427, 0x0827}},
    {"AZ", {0x042C, 0x082C}}, {"MS", {0x043E, 0x083E}}, {"UZ", {0x0443, 0x0843}},
    {"BE", {0x0423, 0x0445}}, {"KA", {0x0437, 0x044B}}, {"MA", {0x044C, 0x044E}},
};

// The fallback when no territory or modifier row fits. Two names may share an id, as "he" and "iw"
// do. An id entered here also needs a place in kCodes, or its language comes out as "us".
struct LanguageRow {
    const char* language;  // ISO 639 as POSIX names use it
    uint16_t id;           // its default id
};

// The default isn't necessarily the lowest id of a language: "es_ES" has no territory row and so
// gets 0x0C0A from here, and a plain "zh" gets 0x0804.
const LanguageRow kLanguages[] = {
    {"ar", 0x0401}, {"bg", 0x0402}, {"ca", 0x0403}, {"zh", 0x0804}, {"cs", 0x0405}, {"da", 0x0406},
    {"de", 0x0407}, {"el", 0x0408}, {"en", 0x0409}, {"es", 0x0C0A}, {"fi", 0x040B}, {"fr", 0x040C},
    {"he", 0x040D}, {"iw", 0x040D}, {"hu", 0x040E}, {"is", 0x040F}, {"it", 0x0410}, {"ja", 0x0411},
    {"ko", 0x0412}, {"nl", 0x0413}, {"nb", 0x0414}, {"no", 0x0414}, {"nn", 0x0814}, {"pl", 0x0415},
    {"pt", 0x0416}, {"ro", 0x0418}, {"ru", 0x0419}, {"hr", 0x041A}, {"sk", 0x041B}, {"sq", 0x041C},
    {"sv", 0x041D}, {"th", 0x041E}, {"tr", 0x041F}, {"ur", 0x0420}, {"id", 0x0421}, {"uk", 0x0422},
    {"be", 0x0423}, {"sl", 0x0424}, {"et", 0x0425}, {"lv", 0x0426}, {"lt", 0x0427}, {"fa", 0x0429},
    {"vi", 0x042A}, {"hy", 0x042B}, {"az", 0x042C}, {"eu", 0x042D}, {"mk", 0x042F}, {"af", 0x0436},
    {"ka", 0x0437}, {"fo", 0x0438}, {"hi", 0x0439}, {"ms", 0x043E}, {"kk", 0x043F}, {"ky", 0x0440},
    {"sw", 0x0441}, {"uz", 0x0443}, {"tt", 0x0444}, {"bn", 0x0445}, {"pa", 0x0446}, {"gu", 0x0447},
    {"or", 0x0448}, {"ta", 0x0449}, {"te", 0x044A}, {"kn", 0x044B}, {"ml", 0x044C}, {"as", 0x044D},
    {"mr", 0x044E}, {"sa", 0x044F}, {"mn", 0x0450}, {"gl", 0x0456}, {"kok", 0x0457}, {"syr", 0x045A},
    {"dv", 0x0465}, {"sr", 0x0C1A},
};

// One column serves both kinds of key; the leading "@" keeps a modifier from being mistaken for a
// territory. Matching is exact, so "de_ch" misses the "CH" row and falls back to 0x0407.
struct TerritoryRow {
    const char* language;
    const char* territory;  // upper case, or "@modifier"
    uint16_t id;
};

// Pairs whose id differs from the language's default.
const TerritoryRow kTerritories[] = {
    {"ar", "IQ", 0x0801}, {"ar", "EG", 0x0C01}, {"ar", "LY", 0x1001}, {"ar", "DZ", 0x1401}, {"ar", "MA", 0x1801},
    {"ar", "TN", 0x1C01}, {"ar", "OM", 0x2001}, {"ar", "YE", 0x2401}, {"ar", "SY", 0x2801}, {"ar", "JO", 0x2C01},
    {"ar", "LB", 0x3001}, {"ar", "KW", 0x3401}, {"ar", "AE", 0x3801}, {"ar", "BH", 0x3C01}, {"ar", "QA", 0x4001},
    {"zh", "TW", 0x0404}, {"zh", "CN", 0x0804}, {"zh", "HK", 0x0C04}, {"zh", "SG", 0x1004}, {"zh", "MO", 0x1404},
    {"de", "CH", 0x0807}, {"de", "AT", 0x0C07}, {"de", "LU", 0x1007}, {"de", "LI", 0x1407},
    {"en", "GB", 0x0809}, {"en", "AU", 0x0C09}, {"en", "CA", 0x1009}, {"en", "NZ", 0x1409}, {"en", "IE", 0x1809},
    {"en", "ZA", 0x1C09}, {"en", "JM", 0x2009}, {"en", "BZ", 0x2809}, {"en", "TT", 0x2C09}, {"en", "ZW", 0x3009},
    {"en", "PH", 0x3409},
    {"es", "MX", 0x080A}, {"es", "GT", 0x100A}, {"es", "CR", 0x140A}, {"es", "PA", 0x180A}, {"es", "DO", 0x1C0A},
    {"es", "VE", 0x200A}, {"es", "CO", 0x240A}, {"es", "PE", 0x280A}, {"es", "AR", 0x2C0A}, {"es", "EC", 0x300A},
    {"es", "CL", 0x340A}, {"es", "UY", 0x380A}, {"es", "PY", 0x3C0A}, {"es", "BO", 0x400A}, {"es", "SV", 0x440A},
    {"es", "HN", 0x480A}, {"es", "NI", 0x4C0A}, {"es", "PR", 0x500A},
    {"fr", "BE", 0x080C}, {"fr", "CA", 0x0C0C}, {"fr", "CH", 0x100C}, {"fr", "LU", 0x140C}, {"fr", "MC", 0x180C},
    {"it", "CH", 0x0810}, {"nl", "BE", 0x0813}, {"pt", "PT", 0x0816}, {"sv", "FI", 0x081D}, {"ur", "IN", 0x0820},
    {"ms", "BN", 0x083E}, {"sr", "@latin", 0x081A}, {"az", "@cyrillic", 0x082C}, {"uz", "@cyrillic", 0x0843},
};

}  // namespace

// Cuts the name into language, territory and modifier, ignores the character set, then tries the
// specific rows before the defaults. "de_CH.UTF-8@euro" gives "de", "CH" and "@euro", hence
// 0x0807. An empty name or unknown language gives 0.
uint16_t locale_langid_from_posix(std::string_view name) {
    // "C" is no language in the tables, so without this line these names would end as 0 instead of
    // US English.
    if (name == "C" || name == "POSIX" || name.starts_with("C.")) return 0x0409;
    size_t lang_end = name.find_first_of("_.@");
    std::string_view language = name.substr(0, lang_end);
    std::string_view territory, modifier;
    // The npos test must come first, since name[lang_end] is out of range for a bare "de". With
    // "sr@latin" the first mark is "@", so the territory stays empty.
    if (lang_end != std::string_view::npos && name[lang_end] == '_') {
        size_t t_end = name.find_first_of(".@", lang_end + 1);
        territory = name.substr(lang_end + 1, t_end == std::string_view::npos ? std::string_view::npos : t_end - lang_end - 1);
    }
    // The "@" stays in the modifier because the table's keys carry it.
    if (size_t at = name.find('@'); at != std::string_view::npos) modifier = name.substr(at);
    // Either key is enough: "sr_RS@latin" has no row for "RS" but matches "@latin" and gives
    // 0x081A. An empty territory or modifier matches nothing, as no row has an empty key.
    for (const TerritoryRow& t : kTerritories)
        if (language == t.language && (territory == t.territory || modifier == t.territory)) return t.id;
    for (const LanguageRow& l : kLanguages)
        if (language == l.language) return l.id;
    return 0;
}

// Scans the rows in order and returns a string literal, so the caller has nothing to free. Null
// means that no row holds the id.
const char* locale_table_code(uint16_t langid) {
    for (const CodeRow& row : kCodes)
        for (uint16_t id : row.ids) {
            // Tested before the comparison so that langid 0, the result for an unknown language,
            // can't match the padding of a short row.
            if (id == 0) break;
            if (id == langid) return row.code;
        }
    return nullptr;
}

// Turns an id into the final lower-case code: 0x0807 is found under "DE" and gives "de". Ids
// without a row, 0 included, give "us", the same answer as English.
std::string locale_code_for_langid(uint16_t langid) {
    const char* code = locale_table_code(langid);
    if (!code) return "us";
    std::string s = code;
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The two replacements compare lower-case text, so they must follow the loop above: 0x0408
    // goes from "EL" to "el" to "gr".
    if (s == "el") return "gr";
    if (s == "en") return "us";
    return s;
}
