// Reading a recorder file back: the header values and the samples, checked
// line by line. Value in, value out; the text is the file's bytes.
#pragma once

#include "datastats.h"
#include "recorder_file.h"

struct RecFileHeader {
    char date[16];
    char time[16];
    double increment;  // TIME-INCREMENT[s]; 0 for a triggered recording
    long samples;      // NUMBER OF SAMPLES as the header states it
    double slope;      // um per pixel
    double objectDist; // mm
    double fieldSize;  // mm
};

struct RecFileData {
    RecFileHeader h;
    int count;                      // samples read
    double t[REC_MAX_SAMPLES];      // seconds since the first sample
    double pixels[REC_MAX_SAMPLES]; // M-VALUE
    double mm[REC_MAX_SAMPLES];     // M-VAL[mm]
    int stopLine;                   // line (from 1) where reading stopped; 0 when the whole file was read
    char message[200];              // why reading stopped; empty when it did not
};

// 1: the whole file was read. 0: the header was read and the samples up to
// the line where reading stopped (message and stopLine say which and why).
// -1: not a recorder file, or its header is damaged (message). The time of a
// sample is its number times TIME-INCREMENT, or for a triggered recording
// (increment 0) its time stamp counted from the first one.
int ParseRecorderText(const char *text, long length, RecFileData *out);

// The header values as "caption\tvalue" lines for showing.
void RecHeaderDisplayText(const RecFileData *d, char *out, int size);

// The statistics line of the viewer for samples first .. first + n - 1
// (numbered from 1 in the text), in pixels (unitMm 0) or millimetres.
void FormatRangeStats(const ValueStats &s, int first, int unitMm, char *out, int size);
