// Callbacks of the parameter pages and of the calibration page; calibration
// model, calibration file.
#pragma once

#include <cstdint>

// A control's value as a number; fallback when it cannot be read.
int IntVal(int panel, int control, int fallback = 0);
// Has no fallback argument, unlike IntVal, so a caller cannot choose the value returned for a
// control that cannot be read.
double RealVal(int panel, int control);

// One parameter list serves the callbacks of both kinds of page, so a change here changes all
// their prototypes together.
#define CTRL_CB(name) int name(int panel, int control, int event, void *cbd, int e1, int e2)

// ---- parameter pages -----------------------------------------------------------------
CTRL_CB(CC_DROPevalmode);
CTRL_CB(CC_DROPtolMode);
CTRL_CB(CC_DROPpolarity);
CTRL_CB(CC_DROPaverage);
CTRL_CB(CC_DROPanaMode);
CTRL_CB(CC_BINSWoutMode);
CTRL_CB(CC_DROPzoomMode);
CTRL_CB(CC_NEDITToleranceUP);
CTRL_CB(CC_NEDITToleranceLO);
CTRL_CB(CC_ButtonTeach);
CTRL_CB(CC_NEDITTeach);
CTRL_CB(CC_SLIDEpower);
CTRL_CB(CC_SLIDEIntegrationTime);
CTRL_CB(CC_SLIDEVideoThreshold);
CTRL_CB(CC_DROPvthdmode);
CTRL_CB(CC_CBTNSaveThreshold);
CTRL_CB(CC_BINSWTarget);
CTRL_CB(CC_DROP_FilterType);
CTRL_CB(CC_DROPledSource);
CTRL_CB(CC_DROPbgMode);
CTRL_CB(CC_DROPpowerMode);
CTRL_CB(CC_DROP_TrigMode);
CTRL_CB(CC_DROPhardware);
CTRL_CB(CC_NUMtrgPix);
CTRL_CB(CC_DROPintrgMode);
CTRL_CB(CC_DROPopMode);

// ---- calibration model -----------------------------------------------------------------
int ActivateCalibration(unsigned short mode);
// Q14 counts in steps of 1/16384 um: 125 um per pixel becomes 2048000. Cutting off the fraction
// turns 0.1 into 1638 instead of 1638.4, which reads back as about 0.09998.
uint32_t SlopeToQ14(double umPerPixel);     // truncating
// A word with the top bit set is a large slope, not a negative one.
double Q14ToSlope(uint32_t q14);            // unsigned
// Cutting off means 0.0019 mm gives 1 um, and a product that binary rounding leaves just under a
// whole number loses a full micrometre.
uint32_t MmToUm(double mm);                 // truncating
double UmToMm(uint32_t um);

// ---- calibration file ----------------------------------------------------------------------
int ReadCalibrationDataFromFile(char *path, unsigned char *lookup);

// ---- calibration page -------------------------------------------------------------------------
CTRL_CB(CC_TEXTcalibration);
CTRL_CB(CC_RBTHeader);
CTRL_CB(CC_RBTLookup);
CTRL_CB(CC_CheckActivateCalib);
CTRL_CB(CC_ButtonAcceptCalib);
CTRL_CB(CC_ButtonRefreshCalib);
CTRL_CB(CC_ButtonDiscardCalib);
CTRL_CB(CC_ButtonGetFactorySettings);
CTRL_CB(CC_NUMslope);
CTRL_CB(CC_DROPhwchange);
CTRL_CB(CC_PICBTNcalibfile);
CTRL_CB(CC_WriteXFLASH);
CTRL_CB(CC_ReadXFLASH);
