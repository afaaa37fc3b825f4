// Clocks, delays, dates and times, the program's directories, files and small
// array helpers.
#pragma once

#include <cstddef>
#include <cstdio>

// Seconds since an arbitrary start, sub-millisecond resolution.
double Timer(void);
// Blocks for the given seconds (no event processing).
void Delay(double seconds);
// Waits the given seconds while user-interface events keep being handled,
// blocking in the event loop between events.
void DelayWithEventProcessing(double seconds);

// "MM-DD-YYYY" and "HH:MM:SS" (24 h), pointers to static buffers.
const char *DateStr(void);
const char *TimeStr(void);

// Directory of the executable, without a trailing separator.
int GetProjectDir(char *dir /* 260+ */);
// Where the program keeps the files it writes (settings, records): the
// program directory when it can be written, otherwise a per-user directory,
// created when missing ($XDG_CONFIG_HOME/Q-VOR-LCX-Pilot or its equivalent).
int GetSettingsDir(char *dir /* 260+ */);
// dir + separator + name.
int MakePathname(const char *dir, const char *name, char *path /* 260+ */);
// 1 when the file exists, 0 when not; size receives its length in bytes.
int GetFileInfo(const char *path, long *size);
// Sets or clears the hidden attribute where the platform has one (no-op here
// on POSIX, where hiding would mean renaming).
int SetFileAttrs(const char *path, int readOnly, int system, int hidden, int archive);
// Creates an empty file of the caller's own in the system's folder for
// temporary files ($TMPDIR or /tmp, %TEMP% on Windows), named prefix and a
// unique part; path (260 bytes) receives its name. 0 or -1.
int CreateTempFile(const char *prefix, char *path);
int DeleteFile(const char *path);

enum { VAL_CHAR = 10, VAL_SHORT = 11, VAL_INT = 12, VAL_DBL = 13 };
enum { VAL_ASCII = 0, VAL_BINARY = 1 };
// Appends (append != 0) or writes count elements of an array. VAL_BINARY
// writes raw bytes; VAL_ASCII writes each element as a number followed by
// CR LF (doubles in "%f" form). Returns 0 or a negative value.
int ArrayToFile(const char *path, const void *array, int dataType, int count, int append, int fileType);

// Writes n bytes as the whole file: a temporary file beside it, synced and
// renamed over it (a symbolic link is followed to the file it names), so that
// the file is the complete old or the complete new one. Unbuffered: a short
// write (a full disk) fails it. 0, or -1 with the reason in error (may be null).
int SaveWholeFile(const char *path, const char *bytes, long long n, char *error, int errorSize);
// Appends n bytes (one line) whole or not at all: after a short write (a full
// disk) the file is cut back to the length it had. 0, or -1 when nothing was
// appended.
int AppendWhole(const char *path, const char *bytes, int n);

// Largest and smallest element of count doubles, with their indices.
int MaxMin1D(const double *array, int count, double *max, int *maxIndex, double *min, int *minIndex);
// Moves count doubles n places towards the end (n < 0: towards the start),
// filling the freed places with 0. In place when input == output.
int Shift(const double *input, int count, int n, double *output);
int RoundRealToNearestInteger(double x);

// Runs fn from the event loop when the process receives SIGTERM or SIGINT
// (on Windows: Ctrl+C, Ctrl+Break, the console closed, log-off or shut-down,
// and for a window program the session's end), so that they take the same
// path as closing the main window.
void InstallTerminationHandler(void (*fn)(void));

// Asks process pid to end as on Ctrl+C (SIGINT). On Windows Ctrl+C and
// Ctrl+Break reach every process of the console by themselves, so there is
// nothing to pass on: 0 without doing anything. 0 or -1.
int InterruptProcess(long long pid);

// Writes bytes that another program (a child copy of this one) wrote, as
// they are, to stream (stdout or stderr). On Windows the stream's text mode
// would turn the child's CR LF line ends into CR CR LF.
void PassOnOutput(std::FILE *stream, const char *bytes, size_t n);
