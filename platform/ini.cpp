// Settings-file dialect: the text codecs over IniDoc and the Ini_ operations
// built on them. Plain standard C++ (plus POSIX for the atomic file replace).
#include "ini.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <QSaveFile>

namespace {

// Keeps settings in memory as sections of tag/value text and converts them to and from the file
// format. The put functions encode a value as file text and hand it to Put, which replaces or
// appends the item; the get functions find it through FindItem and decode it. Writing serializes
// the whole document, splitting long values into chunks. Reading parses line by line and joins the
// chunks once all lines are in, so look-ups see whole values under their plain tags.
enum {
    kIniFileError = -1,     // file cannot be opened, read, written or replaced
    kIniInvalidValue = -2,  // value present but not of the requested type
    kIniInvalidArg = -3,
};

constexpr size_t kChunkLen = 80;   // longer values are split over "Line" items
constexpr size_t kMaxLine = 1024;  // the reader keeps this many characters of a line
constexpr const char *kEol = "\r\n";
constexpr const char *kChunkMark = " Line";
constexpr size_t kChunkSuffixLen = 9;  // " Line" + four digits

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Strips spaces and tabs only; a text of nothing but blanks gives an empty string, as b then
// reaches e.
std::string Trim(const std::string &s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Changes ASCII letters only, so the result does not depend on the locale and bytes of UTF-8
// characters stay as they are.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Look-ups ignore letter case and surrounding blanks.
bool SameName(const std::string &a, const std::string &b)
{
    const std::string x = Trim(a), y = Trim(b);
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (Lower(x[i]) != Lower(y[i])) return false;
    return true;
}

// The length test keeps a lone quote character from counting as both the opening and the closing
// one.
bool IsQuoted(const std::string &v) { return v.size() >= 2 && v.front() == '"' && v.back() == '"'; }

std::string Unquote(const std::string &v) { return IsQuoted(v) ? v.substr(1, v.size() - 2) : v; }

// The pointer goes stale when a section is added to the document, so use it before that.
IniSection *FindSection(IniDoc &doc, const char *name)
{
    for (IniSection &s : doc.sections)
        if (SameName(s.name, name)) return &s;  // only the first of equal names counts
    return nullptr;
}

// Searches only the first section of that name; items in a later section with an equal name are
// not found. A null argument counts as not found, which the get functions report as 0.
const IniItem *FindItem(IniDoc *doc, const char *section, const char *tag)
{
    if (!doc || !section || !tag) return nullptr;
    IniSection *s = FindSection(*doc, section);
    if (!s) return nullptr;
    for (const IniItem &it : s->items)
        if (SameName(it.tag, tag)) return &it;
    return nullptr;
}

// Expects value already in file form, with quotes and escapes for strings. A missing section is
// created at the end of the document.
int Put(IniText ini, const char *section, const char *tag, std::string value)
{
    if (!ini || !section || !tag) return kIniInvalidArg;
    IniSection *s = FindSection(*ini, section);
    if (!s) {
        ini->sections.push_back(IniSection{section, {}});
        // Taken after push_back, which may move the sections in memory.
        s = &ini->sections.back();
    }
    for (IniItem &it : s->items) {
        if (SameName(it.tag, tag)) {
            it = IniItem{tag, std::move(value)};  // replaced where it stood
            return 0;
        }
    }
    s->items.push_back(IniItem{tag, std::move(value)});
    return 0;
}

// The length that decides on splitting leaves out the quotes but counts escapes as written. A body
// of 200 characters becomes Line0001 and Line0002 with 80 each and Line0003 with 40.
void AppendItem(std::string &out, const IniItem &item)
{
    const bool quoted = IsQuoted(item.value);
    const std::string body = Unquote(item.value);
    if (body.size() <= kChunkLen) {
        out += item.tag + " = " + item.value + kEol;
        return;
    }
    unsigned n = 1;
    for (size_t pos = 0; pos < body.size(); pos += kChunkLen, ++n) {
        char num[16];
        std::snprintf(num, sizeof num, "%04u", n);
        // The cut may fall inside an escape such as \n; this does no harm because JoinChunks puts
        // the pieces together before IniUnescape runs.
        const std::string chunk = body.substr(pos, kChunkLen);
        out += item.tag + kChunkMark + num + " = " + (quoted ? '"' + chunk + '"' : chunk) + kEol;
    }
}

// "T Line0007" -> base "T", number 7.
bool SplitChunkTag(const std::string &tag, std::string *base, unsigned *number)
{
    // At least one character must be left for the base, so a bare " Line0001" is no chunk.
    if (tag.size() <= kChunkSuffixLen) return false;
    // For "T Line0007" the size is 10, so at is 1 and the digits start at index 6.
    const size_t at = tag.size() - kChunkSuffixLen;
    if (tag.compare(at, 5, kChunkMark) != 0) return false;
    unsigned n = 0;
    for (size_t i = at + 5; i < tag.size(); ++i) {
        if (tag[i] < '0' || tag[i] > '9') return false;
        n = n * 10 + unsigned(tag[i] - '0');
    }
    *base = tag.substr(0, at);
    *number = n;
    return true;
}

// Consecutive "T Line0001", "T Line0002", ... items become one item T. A
// quoted chunk loses its quotes before joining; the joined value is quoted
// again so that string and number reads treat it like any other value.
std::vector<IniItem> JoinChunks(const std::vector<IniItem> &items)
{
    std::vector<IniItem> out;
    size_t i = 0;
    while (i < items.size()) {
        std::string base;
        unsigned number = 0;
        // A run must start at number 1; a chunk tag with another number here stays an ordinary
        // item.
        if (!SplitChunkTag(items[i].tag, &base, &number) || number != 1) {
            out.push_back(items[i++]);
            continue;
        }
        const bool quoted = IsQuoted(items[i].value);
        std::string joined = Unquote(items[i].value);
        size_t j = i + 1;
        for (unsigned expect = 2; j < items.size(); ++j, ++expect) {
            std::string b;
            unsigned n = 0;
            // The run ends at the first gap, repeat or other base, compared with exact letter
            // case. After Line0001 and Line0002, a Line0004 stays an item of its own.
            if (!SplitChunkTag(items[j].tag, &b, &n) || b != base || n != expect) break;
            joined += Unquote(items[j].value);
        }
        // The first chunk alone decides whether the joined value is quoted.
        out.push_back(IniItem{base, quoted ? '"' + joined + '"' : joined});
        i = j;
    }
    return out;
}

// Adds at most one section or item to doc and silently skips lines it cannot use. inSection
// carries over from line to line and guarantees that sections.back() exists.
void ParseLine(std::string line, IniDoc &doc, bool &inSection)
{
    if (line.size() > kMaxLine) line.resize(kMaxLine);
    size_t b = 0;
    while (b < line.size() && IsBlank(line[b])) ++b;
    line.erase(0, b);
    if (line.empty() || line[0] == ';') return;
    if (line[0] == '[') {
        // The last bracket closes the name, so "[a]b]" gives "a]b". The line is skipped when
        // anything but blanks follows it.
        const size_t close = line.rfind(']');
        if (close == std::string::npos || !Trim(line.substr(close + 1)).empty()) return;
        doc.sections.push_back(IniSection{Trim(line.substr(1, close - 1)), {}});
        inSection = true;
        return;
    }
    // Only the first equals sign separates, so a value may contain more of them.
    const size_t eq = line.find('=');
    if (eq == std::string::npos || !inSection) return;
    std::string tag = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    // A bare "tag =" is dropped and later reads as missing, while an empty string written as two
    // quotes is kept.
    if (tag.empty() || value.empty()) return;
    doc.sections.back().items.push_back(IniItem{std::move(tag), std::move(value)});
}

// The -1 tells IniUnescape where the digits of an \x escape end.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string IniEscape(const std::string &raw)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(raw.size());
    for (const char c : raw) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the
        // control-character test below; as unsigned they are copied unchanged.
        const unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            // Exactly two digits are written, matching the two that IniUnescape reads at most:
            // byte 0x01 followed by "a" becomes "\x01a" and comes back as the same two characters.
            if (u < 0x20 || u == 0x7F) {
                out += "\\x";
                out += kHex[u >> 4];
                out += kHex[u & 0xF];
            } else {
                out += c;
            }
        }
    }
    return out;
}

std::string IniUnescape(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        switch (c) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
            int value = 0, digits = 0;
            while (digits < 2 && i + 1 < text.size() && HexDigit(text[i + 1]) >= 0) {
                value = value * 16 + HexDigit(text[++i]);
                ++digits;
            }
            // Without a hex digit after it, \x gives a plain x.
            out += digits ? char(value) : 'x';
            break;
        }
        // Covers the escaped quote and backslash; an unknown escape just loses its backslash.
        default: out += c;
        }
    }
    return out;
}

std::string IniSerialize(const IniDoc &doc)
{
    std::string out;
    for (const IniSection &s : doc.sections) {
        out += "[" + s.name + "]" + kEol;
        for (const IniItem &it : s.items) AppendItem(out, it);
        out += kEol;
    }
    return out;
}

IniDoc IniParse(const std::string &text)
{
    IniDoc doc;
    bool inSection = false;
    // A byte-order mark that an editor put before the first section would
    // hide that section.
    size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (pos < text.size()) {
        size_t end = pos;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r' && text[end] != '\0') ++end;
        ParseLine(text.substr(pos, end - pos), doc, inSection);
        // CR LF counts as one line end; a lone CR, LF or NUL ends a line too.
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++end;
        pos = end + 1;
    }
    // Done after the last line, since a value's chunks are spread over several lines.
    for (IniSection &s : doc.sections) s.items = JoinChunks(s.items);
    return doc;
}

// The caller owns the document and releases it with Ini_Dispose.
IniText Ini_New(int /*autoSort: the program never sorts; items keep their order*/)
{
    return new IniDoc;
}

void Ini_Dispose(IniText ini) { delete ini; }

int Ini_PutInt(IniText ini, const char *section, const char *tag, long value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld", value);
    return Put(ini, section, tag, buf);
}

int Ini_PutDouble(IniText ini, const char *section, const char *tag, double value)
{
    // to_chars: "%.16g" without the process locale's decimal comma.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 16);
    // to_chars writes no terminating zero, so the end of the text comes from r.ptr.
    return Put(ini, section, tag, std::string(buf, r.ptr));
}

int Ini_PutString(IniText ini, const char *section, const char *tag, const char *value)
{
    if (!value) return kIniInvalidArg;
    // Escaping keeps quotes and line breaks in the text from ending the value early: a"b is stored
    // as "a\"b".
    return Put(ini, section, tag, '"' + IniEscape(value) + '"');
}

int Ini_WriteToFile(IniText ini, const char *path)
{
    if (!ini || !path || !*path) return kIniInvalidArg;
    const std::string text = IniSerialize(*ini);
    // Written to a temporary file, flushed to disk and renamed over the target,
    // so the target is always either the old or the complete new file; an
    // existing target its owner made read-only is refused, not replaced.
    QSaveFile f(QString::fromLocal8Bit(path));
    // Unbuffered, so that a short write (a full disk) shows in write's result.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return kIniFileError;
    if (f.write(text.data(), qint64(text.size())) != qint64(text.size())) {
        f.cancelWriting();
        return kIniFileError;
    }
    // The target is replaced only here; a failed commit is reported like a failed write.
    return f.commit() ? 0 : kIniFileError;
}

int Ini_ReadFromFile(IniText ini, const char *path)
{
    if (!ini || !path) return kIniInvalidArg;
    FILE *f = std::fopen(path, "rb");
    if (!f) return kIniFileError;
    std::string text;
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    // Asked before fclose, after which the stream may no longer be used.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return kIniFileError;
    // Parsed into a separate document, and only after a complete read, so a failed read leaves ini
    // unchanged.
    IniDoc doc = IniParse(text);
    // Added behind the sections already there, so on equal names the earlier ones win the
    // look-ups.
    for (IniSection &s : doc.sections) ini->sections.push_back(std::move(s));
    return 0;
}

// Leaves *value untouched unless it returns 1, so a caller's default survives. A quoted number is
// invalid, as the quote is no digit.
int Ini_GetInt(IniText ini, const char *section, const char *tag, int *value)
{
    const IniItem *it = FindItem(ini, section, tag);
    if (!it) return 0;
    const std::string v = Trim(it->value);
    if (v.empty()) return 0;
    size_t i = 0;
    const bool negative = v[0] == '-';
    if (v[0] == '-' || v[0] == '+') ++i;
    if (i == v.size()) return kIniInvalidValue;
    long long n = 0;
    for (; i < v.size(); ++i) {
        if (v[i] < '0' || v[i] > '9') return kIniInvalidValue;
        n = n * 10 + (v[i] - '0');
        // Checked at each digit, so n cannot overflow. The limit is one above INT_MAX to let the
        // digits of -2147483648 through; the range test after the sign then refuses +2147483648.
        if (n > 1LL + INT_MAX) return kIniInvalidValue;
    }
    if (negative) n = -n;
    if (n < INT_MIN || n > INT_MAX) return kIniInvalidValue;
    if (value) *value = int(n);
    return 1;
}

int Ini_GetDouble(IniText ini, const char *section, const char *tag, double *value)
{
    const IniItem *it = FindItem(ini, section, tag);
    if (!it) return 0;
    const std::string v = Trim(it->value);
    if (v.empty()) return 0;
    const char *first = v.data(), *last = v.data() + v.size();
    if (*first == '+') ++first;  // from_chars takes no plus sign
    double d = 0;
    const auto r = std::from_chars(first, last, d, std::chars_format::general);
    // The whole text must be used up: "1.5" is read, while "1,5" stops at the comma and is
    // invalid.
    if (r.ec != std::errc() || r.ptr != last) return kIniInvalidValue;
    if (value) *value = d;
    return 1;
}

int Ini_GetStringIntoBuffer(IniText ini, const char *section, const char *tag, char *buffer, int size)
{
    if (!buffer || size <= 0) return kIniInvalidArg;
    const IniItem *it = FindItem(ini, section, tag);
    if (!it) return 0;
    const std::string text = IniUnescape(Unquote(it->value));
    // Leaves one byte for the terminator: with size 4, "abcdef" is cut to "abc".
    const size_t n = std::min(text.size(), size_t(size) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return 1;
}
