// Calibration files: ParseCalibrationText on arbitrary text, and the same
// text as a file chosen on the calibration page (CC_PICBTNcalibfile) in the
// running program.
// Oracle: a file that parses gives a complete record (reserved words kept,
// whole millimetres) and a table within the flash write's size, zero beyond
// its words; the page takes exactly what the parser accepted and keeps cal
// and the lookup table when the file is refused.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "apphost.h"
#include "check.h"
#include "globals.h"
#include "popup/calib.h"
#include "popup/popup.h"
#include "ui.h"
#include "uir.h"

namespace {

std::string g_path;
CalibFileContent g_content, g_pageContent;

CalRecord Pattern()
{
    CalRecord r;
    unsigned char *b = reinterpret_cast<unsigned char *>(&r);
    for (size_t i = 0; i < sizeof r; i++) b[i] = uint8_t(0x3C ^ (i * 11));
    return r;
}

void CheckParse(const uint8_t *data, size_t size, int result)
{
    const CalibFileContent &c = g_content;
    const CalRecord start = Pattern();
    FUZZ_CHECK(result >= CALFILE_OK && result <= CALFILE_BAD_TABLE);
    if (result != CALFILE_OK) {
        FUZZ_CHECK(c.badLine >= 1);
        size_t lines = 1;
        for (size_t i = 0; i < size; i++) lines += data[i] == '\n';
        FUZZ_CHECK(size_t(c.badLine) <= lines + 1);
        return;
    }
    FUZZ_CHECK(c.badLine == 0);
    FUZZ_CHECK(std::memcmp(c.record.reserved, start.reserved, sizeof start.reserved) == 0);
    FUZZ_CHECK(c.record.hwType == 472917 || c.record.hwType == 0);
    FUZZ_CHECK(c.record.umObjectDist % 1000 == 0 && c.record.umFieldSize % 1000 == 0);
    // The table holds 2048 words for an XF-SIZE of 2048, else 1024 (the first 2048 bytes).
    FUZZ_CHECK(c.tableWords >= -1 && c.tableWords <= (c.record.xfSize == 2048 ? 2048 : 1024));
    const size_t used = c.tableWords > 0 ? size_t(c.tableWords) * 2 : 0;
    for (size_t i = used; i < sizeof c.table; i++) FUZZ_CHECK(c.table[i] == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!apphost::Start({"--motion", "static"}, {}, /*connect=*/false)) std::abort();
    g_path = apphost::ProgramDir().toStdString() + "/fuzzed.DAT";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    g_content.record = Pattern();
    const int result = ParseCalibrationText(reinterpret_cast<const char *>(data), size, &g_content);
    CheckParse(data, size, result);

    // The same bytes as a file chosen on the page.
    FILE *f = std::fopen(g_path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr);
    if (size) FUZZ_CHECK(std::fwrite(data, 1, size, f) == size);
    std::fclose(f);
    const CalRecord calBefore = cal;
    static unsigned char tableBefore[sizeof linArray];
    std::memset(linArray, 0x77, sizeof linArray);
    std::memcpy(tableBefore, linArray, sizeof linArray);
    g_pageContent.record = cal;
    const int pageResult = ParseCalibrationText(reinterpret_cast<const char *>(data), size, &g_pageContent);
    apphost::Popups().files = {QString::fromStdString(g_path)};
    CC_PICBTNcalibfile(pCal2, CAL2_PICBTN_CALFILE, EVENT_COMMIT, nullptr, 0, 0);
    FUZZ_CHECK(std::memchr(szStatus, 0, sizeof szStatus) != nullptr);
    if (pageResult == CALFILE_OK) {
        FUZZ_CHECK(cal_file_flag == 1);
        FUZZ_CHECK(std::memcmp(&cal, &g_pageContent.record, sizeof cal) == 0);
        FUZZ_CHECK(std::memcmp(linArray, g_pageContent.table, sizeof g_pageContent.table) == 0);
    } else {
        FUZZ_CHECK(cal_file_flag == 0);
        FUZZ_CHECK(std::memcmp(&cal, &calBefore, sizeof cal) == 0);
        FUZZ_CHECK(std::memcmp(linArray, tableBefore, sizeof linArray) == 0);
    }
    cal = Pattern();
    apphost::Popups().log.clear();
    return 0;
}
