// Record values behind controls that cannot show them exactly (a slope with
// more digits than the field, an exposure between the slider's steps, a value
// a dimmed control shows as 0): what was shown is noted with the exact value,
// and the exact value is taken back for as long as nobody touched the control.
#pragma once

#include <cstdint>

// Notes that the control now stands for value (call right after showing it).
void NoteShownValue(int panel, int control, uint32_t value);
// 1 and the noted value while the control is untouched since it was noted;
// 0 once the user or the program changed it (or nothing was noted).
int UntouchedShownValue(int panel, int control, uint32_t *value);
// The control shows the noted value again, when it is still untouched: for a
// control that shows the value itself and becomes live after a dependent
// state hid the value.
void RevealShownValue(int panel, int control);

// Shows a slope in um per pixel and notes the Q14 value it stands for: the
// field rounds to its decimals, the record must not.
void ShowSlopeExactly(int panel, int control, double slopeUm);
