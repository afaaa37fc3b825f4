// Settings files in the program's section/tag/value dialect: a document in
// memory, its text codecs and the Ini_ operations, read and written whole.
//
// "[Section]", "tag = value" lines, strings quoted with C escapes, values longer than 80
// characters split into "tag LineNNNN" chunks, CR LF line ends, written to a
// temporary file that then replaces the target. Look-ups ignore letter case
// and surrounding blanks; the first match wins.
#pragma once

#include <string>
#include <vector>

struct IniItem {
    std::string tag;
    std::string value;  // as written to the file: escaped and quoted for strings
};
struct IniSection {
    std::string name;
    std::vector<IniItem> items;
};
struct IniDoc {
    std::vector<IniSection> sections;
};
typedef IniDoc *IniText;

// Plain codecs, no file access.
std::string IniSerialize(const IniDoc &doc);
IniDoc IniParse(const std::string &text);
std::string IniEscape(const std::string &raw);     // without quotes
std::string IniUnescape(const std::string &text);  // inverse

IniText Ini_New(int autoSort);
void Ini_Dispose(IniText ini);
int Ini_PutInt(IniText ini, const char *section, const char *tag, long value);
int Ini_PutDouble(IniText ini, const char *section, const char *tag, double value);
int Ini_PutString(IniText ini, const char *section, const char *tag, const char *value);
// 0 on success, negative when the file cannot be written (the old file stays).
int Ini_WriteToFile(IniText ini, const char *path);
// 0 on success, negative when the file cannot be opened or read.
int Ini_ReadFromFile(IniText ini, const char *path);
// 1 read, 0 missing (or blank), negative when the value is not a valid
// signed 32-bit integer.
int Ini_GetInt(IniText ini, const char *section, const char *tag, int *value);
int Ini_GetDouble(IniText ini, const char *section, const char *tag, double *value);
// 1 read, 0 missing; the text is cut to size - 1 bytes.
int Ini_GetStringIntoBuffer(IniText ini, const char *section, const char *tag, char *buffer, int size);
