// Parameter set mapping and transfer, parameter file, acquisition loops and
// graphs, video curve, settings file, hardware information file.
#pragma once

#include "ini.h"
#include "records.h"

// ---- parameter set (panel mapping) --------------------------------------------------
void GetPanelValues(void);
void SetPanelValues(void);
void DimmButtons(unsigned short dim);
// Repairs out-of-range fields in place (pixelCount as signed 16-bit).
void RepairParaSet(ParaSet *p, short pixelCount);
// The start values of the parameter set.
ParaSet DefaultParaSet(void);
// Scale and axis update: YSCALE_FAC from pset.umSlope, then the position axis.
void UpdateScaleAndAxis(void);

// ---- parameter transfer ----------------------------------------------------------------
void PushSEND(unsigned short tgt);
void PushGET(unsigned short tgt);
int CC_BTNSend(int panel, int control, int event, void *cbd, int e1, int e2);
int CC_BTNGet(int panel, int control, int event, void *cbd, int e1, int e2);
int CC_RBTRam(int panel, int control, int event, void *cbd, int e1, int e2);
int CC_RBTEeprom(int panel, int control, int event, void *cbd, int e1, int e2);
int CC_RBTFile(int panel, int control, int event, void *cbd, int e1, int e2);
// Switches the target radio buttons and target to RAM.
void SelectRamTarget(void);

// ---- parameter file ----------------------------------------------------------------------
void PutIniParaTags(IniText ini);
void GetIniParaTags(IniText ini, ParaSet *record);
// Returns 0, or a negative value when the file could not be written / read.
int WriteParaToIniFile(ParaSet *record, const char *path);
int ReadParaFromIniFile(ParaSet *record, const char *path);

// ---- acquisition loops and graphs ------------------------------------------------------------
void PushRUN(void);
void PushVIDEO(void);
void PushSTOP(void);
void PlotVIDEOBarGraph(void);
void PlotRAWGraph(void);
// PlotRAWGraph in its two halves: the newest record's sample enters the
// strip chart's history (every cycle), and the chart shows the history.
void TakeStripSample(void);
void ShowStripChart(void);
// Video curve: threshold arrays are 16-bit, signed or unsigned.
void PlotVIDEOCurve(const short *video, const void *threshold, const double *x);
// Fixed threshold line: every element ADCMAX * percent / 100.
void FillFixedThreshold(unsigned short *arr, unsigned short adcMax, unsigned short percent);

// ---- settings file ----------------------------------------------------------------------------------
void WriteIniFile(const char *path);
void ReadIniFile(const char *path);

// ---- hardware information file -------------------------------------------------------------------------
void GenerateHardwareInfoFile(void);
