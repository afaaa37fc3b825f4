#include "storage.h"

#include "frame.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lcxsim {

namespace {
constexpr size_t kEepromBytes = kParamSize + kVideoBytes;
}

bool Storage::prepare(std::string &error) const
{
    if (!enabled())
        return true;
    struct stat st;
    if (stat(dir_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        error = "state directory " + dir_ + " is not a directory";
        return false;
    }
    if (mkdir(dir_.c_str(), 0755) != 0) {
        error = "cannot create state directory " + dir_ + ": " + std::strerror(errno);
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
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd, src + done, n - done);
        if (w <= 0 && errno != EINTR)
            break;
        if (w > 0)
            done += size_t(w);
    }
    ::close(fd);
    if (done == n)
        std::rename(tmp.c_str(), path.c_str());
    else
        std::remove(tmp.c_str());
}

bool Storage::loadEeprom(ParamSet &p, Curve &c) const
{
    uint8_t buf[kEepromBytes];
    if (!load("eeprom.bin", buf, sizeof buf))
        return false;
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
