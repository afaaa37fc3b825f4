// Dependent control states shared by the parameter-set mapping and the
// parameter controls' own reactions.
#pragma once

#include "records.h"

// LED source 0 or 3: background compensation dimmed and shown as 0, power
// modes STATIC and DYN EXPOSE only; 1 or 2: background compensation enabled,
// all three power modes. Other values change nothing. Returns 1 when the
// power-mode list was rebuilt.
int ApplyLedSource(int ledSource);
// Power mode 1 dims POWER, 2 dims the exposure slider, others enable both.
void ApplyPowerMode(int powerMode);
// Internal trigger on: MIN-TRIGGER-PIXEL enabled and the main panel's
// internal-trigger group visible; off: dimmed and hidden.
void ApplyIntTrigger(int on);
// TOLERANCE-HIGH and TOLERANCE-LOW dimmed (1) or enabled (0).
void DimTolerances(int dim);
// Upper / lower tolerance in mm, on the main panel and on page 1.
void ShowUpperToleranceMm(double mm);
void ShowLowerToleranceMm(double mm);

// Fields that a control shows as they are (the V-THD slider, the exposure and
// the slope are mapped apart).
struct FieldControl {
    const int *panel;
    int control;
    uint16_t ParaSet::*field;
};
extern const FieldControl kFieldControls[25];
