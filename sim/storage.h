// The sensor's non-volatile memory kept in a directory between runs:
// eeprom.bin (parameter set, then the threshold curve) and flash.bin
// (16 pages). Written through on every change, like the real memory.
#pragma once

#include "flash.h"
#include "measurement.h"
#include "params.h"

#include <string>

namespace lcxsim {

class Storage {
public:
    // An empty directory name keeps nothing.
    explicit Storage(std::string dir) : dir_(std::move(dir)) {}
    bool enabled() const { return !dir_.empty(); }
    // Creates the directory when missing. False with a reason when unusable.
    bool prepare(std::string &error) const;

    bool loadEeprom(ParamSet &p, Curve &c) const;
    bool loadFlash(Flash &f) const;
    void saveEeprom(const ParamSet &p, const Curve &c) const;
    void saveFlash(const Flash &f) const;

private:
    bool load(const char *name, uint8_t *dst, size_t n) const;
    void save(const char *name, const uint8_t *src, size_t n) const;
    std::string dir_;
};

} // namespace lcxsim
