// Recorder file texts and the recorder page's arithmetic as plain functions:
// the header and sample lines as the bytes that go into the file (Latin-1,
// CR LF), the split of a recording time, the planned time, the end texts.
#pragma once

#include "records.h"

// Most samples one run records, whatever the SAMPLES field says.
enum { REC_MAX_SAMPLES = 32000 };

// Header lines 1 to 8 for a run started at date ("MM-DD-YYYY") and time
// ("HH:MM:SS"). mode is the RS-232-MODE ring value: 1 (triggered) writes an
// interval of 0. Returns the number of bytes in out, or -1 when size is too small.
int RecHeaderText(char *out, int size, const char *date, const char *time, unsigned short mode, double interval,
                  unsigned short samples, const CalRecord &calRecord);

// One sample line: time of writing, M-VALUE, E-LEFT, E-RIGHT, EDGES, M-VAL[mm].
// Returns the number of bytes in out, or -1 when size is too small.
int RecSampleLine(char *out, int size, const char *time, const RawRecord &record);

struct RecTime {
    int days, hours, minutes, seconds;
};
// Whole seconds into days, hours, minutes and seconds (negative counts as 0).
RecTime SplitRecTime(long seconds);

// Planned recording time, samples x interval truncated to whole seconds
// (kept within the range of an int).
int PlannedRecSeconds(unsigned short samples, double interval);

// The recorder status and main status texts for the end of a run by
// stop_flag (2 completed, -1 time-out, otherwise stopped), with the number
// of samples that could not be written appended when there are any.
void RecEndTexts(int stopFlag, long notWritten, char *recText, int recSize, char *mainText, int mainSize);

// The static mode's schedule, shared by the recorder page and lcx-pilot. A
// sample is due one interval after the previous one was due, not after it
// was taken, so that a late wake-up does not stretch the intervals that
// follow; after a hold-up of a whole interval or more (a pop-up, a busy
// machine) the schedule starts again from now. Returns the time the sample
// taken now counts as taken at, the previous one counting at last.
double RecSampleTime(double last, double interval, double now);
// Blocks in the event loop until the time `when` (Timer) has come; returns
// early when an event came first (the caller looks again). The event wait's
// timer counts whole milliseconds and may wake a millisecond late, which at
// short intervals would stretch every one of them: it ends a little early
// and a short sleep meets the time. (recorder_run.cpp)
void RecWaitForSampleTime(double when);
