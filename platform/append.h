// Whole appends and whole reads of small text files, and the wall clock with
// its zone, for the change journal.
#pragma once

#include <string>

// Appends length bytes to the file (created when missing) in one write. On
// any failure the file is cut back to its old length, so it holds either all
// of the bytes or none; error then gets a one-line reason. 0 or -1.
int AppendWholeToFile(const char *path, const char *bytes, long length, std::string &error);
// 1 with the file's bytes, 0 when it does not exist, -1 when it cannot be read.
int ReadFileBytes(const char *path, std::string &bytes);
// Seconds since 1970 (UTC) and the local zone's offset from UTC at that moment.
long long WallClock(int *utcOffsetSeconds);
