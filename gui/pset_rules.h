// The parameter set's plain rules: unit conversions, the limits the
// parameter controls apply, the resolution line. Value in, value out; no
// globals, no controls.
#pragma once

#include <cstddef>
#include <cstdint>

// Exposure slider (ms, 0.1 ms steps) -> Exposure-Time field (us, low 16 bits):
// 1.26 ms -> 1300.
uint16_t ExposureMsToField(double ms);

// Smallest exposure (ms) the line sensor takes in a CCD operation mode, as
// the exposure slider enforces it while being dragged.
double ExposureMinimumMs(int ccdMode, double minItime);

// Exposure minimum and the value the slider shows for it when a record is
// shown (the record's own rule for mode 2 is a fixed 0.4 ms).
struct ExposureLimit {
    double minimum;  // slider minimum, ms
    double shown;    // what the slider shows, ms
};
ExposureLimit RecordExposureLimit(int ccdMode, double minItime, double exposureMs);

// Tolerances stay inside the sensor line around the setpoint; the teach value
// inside 1 .. pixels - 1.
int LimitUpperTolerance(int upper, int teachValue, int pixels);
int LimitLowerTolerance(int lower, int teachValue);
int LimitTeachValue(int teach, int pixels);

// A light source that is only switched on or off shows full or no power.
int OnOffPower(int power);

// Pixels -> millimetres with a Q14 slope (um per pixel x 16384).
double PixelsToMm(uint32_t slopeQ14, double pixels);

// Micrometres of the resolution line for a hardware type and CCD operation
// mode; 0 when the hardware type has no entry.
int ResolutionMicrometres(int hwType, int ccdMode);
// "resolution\t\t\t\t= +/- 20\xb5m"; returns 0 (and leaves out untouched)
// when the hardware type has no entry, else 1.
int FormatResolutionLine(int hwType, int ccdMode, char *out, size_t outSize);

// AUTO threshold preview: every entry = video sample x percent / 100, signed
// 32-bit arithmetic truncating toward zero.
void FillDynThreshold(unsigned short *out, const short *video, int percent);

// The text the window's list (or switch) shows for a value of a parameter
// field, by the field's parameter-file key ("Output-Mode", 1 -> "4-20mA");
// nullptr for a field without a list or a value its list lacks. The same
// texts as the panel file's lists, for code that runs without the panels.
const char *ParaListText(const char *key, unsigned long value);
