// A store's file as the store writes it (CR LF lines) saved again the way an editor may save it:
// with a UTF-8 byte-order mark first, with LF or CR-only line ends, with blank lines added at the
// end, and (INI text) with a comment line over 1,023 bytes first. The round-trip tests load each
// shape and expect exactly what the store's own file held.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/random_texts.h"

struct EditorShape {
    bool mark = false;
    enum { crlf, lf, cr_only } line_ends = crlf;
    bool long_comment = false;
    int blank_lines_after = 0;

    std::string describe() const {
        static const char* const ends[] = {"CR LF", "LF", "CR-only"};
        return std::string(mark ? "a byte-order mark, " : "") + ends[line_ends] + " lines" +
               (long_comment ? ", a long comment first" : "") + ", " + std::to_string(blank_lines_after) +
               " blank lines after";
    }
};

inline EditorShape random_editor_shape(RandomTexts& rnd, bool comments) {
    EditorShape s;
    s.mark = rnd.one_in(2);
    s.line_ends = static_cast<decltype(s.line_ends)>(rnd.below(3));
    s.long_comment = comments && rnd.one_in(2);
    s.blank_lines_after = static_cast<int>(rnd.below(4));
    return s;
}

// The store's text saved in that shape. CR-only line ends are taken only when no line holds a CR
// of its own (it would end a line there: another text); LF ends then stand in for them.
inline std::string editor_saved(const std::string& crlf_text, EditorShape shape) {
    const std::string mark = "\xEF\xBB\xBF";
    std::string text = crlf_text;
    if (shape.long_comment) text.insert(0, ";" + std::string(1500, 'c') + " \t comment\r\n");
    for (int i = 0; i < shape.blank_lines_after; ++i) text += "\r\n";
    // Cut at the store's line ends and joined again with the shape's, a line at a time.
    std::vector<std::string_view> lines;
    bool own_cr = false;
    const std::string_view all(text);
    for (size_t from = 0;;) {
        const size_t at = all.find("\r\n", from);
        lines.push_back(all.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        own_cr = own_cr || lines.back().find('\r') != std::string_view::npos;
        if (at == std::string_view::npos) break;
        from = at + 2;
    }
    if (shape.line_ends == EditorShape::cr_only && own_cr) shape.line_ends = EditorShape::lf;
    const char* const end = shape.line_ends == EditorShape::crlf ? "\r\n" : shape.line_ends == EditorShape::lf ? "\n" : "\r";
    std::string out;
    out.reserve(text.size() + 3);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out += end;
        out += lines[i];
    }
    // A file that starts with a mark already (one written before a first line that starts with
    // one) is saved the same: the editor reads that mark as the file's.
    if (shape.mark && out.rfind(mark, 0) != 0) out.insert(0, mark);
    return out;
}
