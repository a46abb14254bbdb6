// The lines of an INI file as they are written: sections, "key = value" lines and comments,
// read from the raw bytes. The site file is read by an INI reader of the window layer too;
// this scan is what that reader is held against, so that a value the reader would change
// (a ";" it takes as a comment, a "," it takes as a list, quotes it takes off, bytes that are
// not UTF-8) is refused instead of being used changed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pel {

struct IniEntry {
    std::string key;    // "section/name"; just "name" before the first section
    std::string value;  // as written, blanks and tabs around it taken off
    int line = 0;       // from 1
};

struct IniScan {
    bool valid = false;
    // When not valid: what is at fault ("sites/site1", "[sites]", "line 7") and why.
    std::string key;
    std::string reason;
    // When valid: every key line, in the file's order.
    std::vector<IniEntry> entries;
};

// Reads the file's bytes. A line is blank, a comment (its first character ";" or "#"), a
// section "[name]" or "name = value" (split at the first "="). A line that is none of these,
// bytes that are not UTF-8 (a UTF-8 byte order mark at the start is allowed), a key set twice
// in one section and a section that opens twice are faults. Lines end in LF, CR LF or CR.
IniScan scanIniText(std::string_view bytes);

// True when the bytes are UTF-8: no stray or missing continuation byte, no overlong form, no
// surrogate, nothing above U+10FFFF.
bool isUtf8(std::string_view bytes);

}  // namespace pel
