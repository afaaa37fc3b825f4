// The program's start: start-up, event loop, shutdown. Declared apart from the
// other routines: on Windows <windows.h> (which Qt's headers bring in, for
// example with qcustomplot.h) declares the system's WinMain, which this one
// cannot stand beside; only main.cpp and its definition need it.
#pragma once

int WinMain(int argc, char **argv);
