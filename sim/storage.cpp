/*
 * Keeps the EEPROM and flash contents as fixed-size binary files in one directory. Loading accepts
 * a file only at its exact length and otherwise returns false; saving goes through a temporary
 * file and reports no failure to the caller. With an empty directory name, loads return false and
 * saves do nothing.
 */
#include "storage.h"

#include "frame.h"
#include "sys.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace lcxsim {

namespace {
constexpr size_t kEepromBytes = kParamSize + kVideoBytes;
}

bool Storage::prepare(std::string &error) const
{
    if (!enabled())
        return true;
    std::error_code ec;
    const auto st = std::filesystem::status(dir_, ec);
    if (std::filesystem::exists(st)) {
        if (std::filesystem::is_directory(st))
            return true;
        error = "state directory " + dir_ + " is not a directory";
        return false;
    }
    // Makes one level only, so a missing parent directory ends in the error below.
    if (!std::filesystem::create_directory(dir_, ec)) {
        error = "cannot create state directory " + dir_ + ": " + ec.message();
        return false;
    }
    return true;
}

bool Storage::load(const char *name, uint8_t *dst, size_t n) const
{
    if (!enabled())
        return false;
    const std::string path = dir_ + "/" + name;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    const size_t got = std::fread(dst, 1, n, f);
    // The extra fgetc() must meet the end of the file, so one byte too many is refused like one
    // too few.
    const bool exact = got == n && std::fgetc(f) == EOF;
    std::fclose(f);
    return exact;
}

// A new file renamed over the old one, so a crash never leaves half a memory.
void Storage::save(const char *name, const uint8_t *src, size_t n) const
{
    if (!enabled())
        return;
    const std::string path = dir_ + "/" + name, tmp = path + ".new";
    FILE *f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        return;
    const bool written = std::fwrite(src, 1, n, f) == n;
    // fclose() writes out what is still buffered, so a full disk may show only here. On any
    // failure the temporary file goes and the old one stays.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || !sys::replaceFile(tmp, path))
        std::remove(tmp.c_str());
}

bool Storage::loadEeprom(ParamSet &p, Curve &c) const
{
    uint8_t buf[kEepromBytes];
    if (!load("eeprom.bin", buf, sizeof buf))
        return false;
    // p and c are touched only after a complete load. The curve follows the 60 parameter bytes, so
    // c[1] comes from bytes 62 and 63.
    std::memcpy(p.bytes.data(), buf, kParamSize);
    for (int i = 0; i < kVideoSamples; ++i)
        c[i] = getU16(buf + kParamSize + 2 * i);
    return true;
}

void Storage::saveEeprom(const ParamSet &p, const Curve &c) const
{
    uint8_t buf[kEepromBytes];
    std::memcpy(buf, p.bytes.data(), kParamSize);
    for (int i = 0; i < kVideoSamples; ++i)
        putU16(buf + kParamSize + 2 * i, c[i]);
    save("eeprom.bin", buf, sizeof buf);
}

bool Storage::loadFlash(Flash &f) const { return load("flash.bin", f.bytes().data(), kFlashBytes); }

void Storage::saveFlash(const Flash &f) const { save("flash.bin", f.bytes().data(), kFlashBytes); }

} // namespace lcxsim
