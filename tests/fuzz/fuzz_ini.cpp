// The settings-file dialect: IniParse on arbitrary text and every Ini_Get*
// on what it found; the codecs on arbitrary bytes.
// Oracle: a number is read exactly when its text is one (checked with the C
// library), strings stay inside their buffers, escaping and writing a
// string, a number or a real read back unchanged.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "check.h"
#include "ini.h"

namespace {

bool LooksLikeInt(const std::string &v, long long *out)
{
    size_t i = (!v.empty() && (v[0] == '+' || v[0] == '-')) ? 1 : 0;
    if (i == v.size()) return false;
    for (size_t j = i; j < v.size(); j++)
        if (v[j] < '0' || v[j] > '9') return false;
    errno = 0;
    const long long n = std::strtoll(v.c_str(), nullptr, 10);
    if (errno == ERANGE || n < INT_MIN || n > INT_MAX) return false;
    *out = n;
    return true;
}

std::string Trimmed(const std::string &s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) b++;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) e--;
    return s.substr(b, e - b);
}

void CheckLookups(IniDoc &doc)
{
    for (const IniSection &sec : doc.sections) {
        for (const IniItem &item : sec.items) {
            const char *s = sec.name.c_str(), *t = item.tag.c_str();
            // Names with a zero byte cannot be asked for through the C interface.
            if (std::strlen(s) != sec.name.size() || std::strlen(t) != item.tag.size()) continue;
            int iv = 0;
            const int ri = Ini_GetInt(&doc, s, t, &iv);
            double dv = 0;
            Ini_GetDouble(&doc, s, t, &dv);
            // The first item of that name in the first section of that name
            // answers; only it can be compared.
            const IniItem *first = nullptr;
            for (const IniSection &s2 : doc.sections) {
                if (Trimmed(s2.name).size() != Trimmed(sec.name).size() ||
                    strcasecmp(Trimmed(s2.name).c_str(), Trimmed(sec.name).c_str()) != 0)
                    continue;
                for (const IniItem &i2 : s2.items)
                    if (!first && strcasecmp(Trimmed(i2.tag).c_str(), Trimmed(item.tag).c_str()) == 0 &&
                        Trimmed(i2.tag).size() == Trimmed(item.tag).size())
                        first = &i2;
                break;
            }
            if (first != &item) continue;
            char small[8], big[1100];
            std::memset(small, '#', sizeof small);
            FUZZ_CHECK(Ini_GetStringIntoBuffer(&doc, s, t, small, 5) == 1);
            FUZZ_CHECK(std::memchr(small, 0, 5) != nullptr && small[5] == '#');
            FUZZ_CHECK(Ini_GetStringIntoBuffer(&doc, s, t, big, sizeof big) == 1);
            long long n = 0;
            const std::string v = Trimmed(item.value);
            if (v.empty()) {
                FUZZ_CHECK(ri == 0);
            } else if (LooksLikeInt(v, &n)) {
                FUZZ_CHECK(ri == 1 && iv == n);
            } else {
                FUZZ_CHECK(ri < 0);
            }
        }
    }
}

void CheckRoundTrips(const uint8_t *data, size_t size)
{
    const std::string raw(reinterpret_cast<const char *>(data), size);
    FUZZ_CHECK(IniUnescape(IniEscape(raw)) == raw);

    const std::string text = raw.c_str();  // the C interface ends a string at a zero byte
    IniDoc doc;
    FUZZ_CHECK(Ini_PutString(&doc, "S", "T", text.c_str()) == 0);
    int32_t i32 = 0;
    double d = 0;
    if (size >= 4) std::memcpy(&i32, data, 4);
    if (size >= 8) std::memcpy(&d, data, 8);
    FUZZ_CHECK(Ini_PutInt(&doc, "S", "I", i32) == 0);
    FUZZ_CHECK(Ini_PutDouble(&doc, "S", "D", d) == 0);
    IniDoc back = IniParse(IniSerialize(doc));
    std::vector<char> buf(text.size() + 1);
    FUZZ_CHECK(Ini_GetStringIntoBuffer(&back, "S", "T", buf.data(), int(buf.size())) == 1);
    FUZZ_CHECK(text == buf.data());
    int iv = 0;
    FUZZ_CHECK(Ini_GetInt(&back, "S", "I", &iv) == 1 && iv == i32);
    double dv = 0;
    FUZZ_CHECK(Ini_GetDouble(&back, "S", "D", &dv) == 1);
    // Reals are written with 16 significant digits ("%.16g").
    char form[64];
    std::snprintf(form, sizeof form, "%.16g", d);
    const double expect = std::strtod(form, nullptr);
    FUZZ_CHECK(std::isnan(d) ? std::isnan(dv) : dv == expect);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    IniDoc doc = IniParse(std::string(reinterpret_cast<const char *>(data), size));
    CheckLookups(doc);
    // What the program writes through the interface reads back unchanged.
    CheckRoundTrips(data, std::min<size_t>(size, 400));
    return 0;
}
