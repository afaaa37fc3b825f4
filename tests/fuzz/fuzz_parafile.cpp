// Parameter files: ReadParaFromIniFile on an arbitrary file, GetIniParaTags
// on the same text in memory, and the parameter set written and read back.
// Oracle: file and memory reads agree; a file without parameters leaves the
// record as it was; any parameter set survives writing and reading.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "check.h"
#include "globals.h"
#include "gui/gui.h"
#include "ini.h"

namespace {

std::string g_path;

ParaSet Pattern()
{
    ParaSet p;
    unsigned char *b = reinterpret_cast<unsigned char *>(&p);
    for (size_t i = 0; i < sizeof p; i++) b[i] = uint8_t(0xA5 ^ (i * 7));
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/lcxfuzz-paraXXXXXX";
    FUZZ_CHECK(mkdtemp(&dir[0]) != nullptr);
    g_path = dir + "/para.ini";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(g_path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr);
    if (size) FUZZ_CHECK(std::fwrite(data, 1, size, f) == size);
    std::fclose(f);

    const ParaSet start = Pattern();
    ParaSet fromFile = start, fromText = start;
    const int r = ReadParaFromIniFile(&fromFile, g_path.c_str());
    IniDoc doc = IniParse(std::string(reinterpret_cast<const char *>(data), size));
    GetIniParaTags(&doc, &fromText);
    FUZZ_CHECK(r == 0 || r == -2);
    FUZZ_CHECK(std::memcmp(&fromFile, &fromText, sizeof fromFile) == 0);
    if (r == -2) FUZZ_CHECK(std::memcmp(&fromFile, &start, sizeof start) == 0);

    // Whatever the record holds, the file form carries it exactly.
    std::memset(&pset, 0, sizeof pset);
    if (size) std::memcpy(&pset, data, std::min(size, sizeof pset));
    IniDoc out;
    PutIniParaTags(&out);
    IniDoc back = IniParse(IniSerialize(out));
    ParaSet read;
    std::memset(&read, 0x5A, sizeof read);
    GetIniParaTags(&back, &read);
    FUZZ_CHECK(std::memcmp(&read, &pset, sizeof pset) == 0);
    return 0;
}
