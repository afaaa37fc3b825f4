// Objective table.
#pragma once

const char *ObjectiveName(int objectiveCode);  // "UNKNOWN" when not in the table
void selectHARDWARE(int hwCode, int objCode, double slopeUm, double fieldSizeMm, double objectDistMm);
// Lines 1 to 4 of the information text box (field size, object distance,
// objective, resolution) for an objective and its calibration.
void ObjectiveInfoLines(int objCode, double slopeUm, double fieldSizeMm, double objectDistMm, char lines[4][80]);
