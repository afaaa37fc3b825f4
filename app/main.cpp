#include "Q-VOR-LCX-PilotV40.h"
#include "winmain.h"

// WinMain's -1 (no display, no panel file; said in one line on standard
// error) is the process's usual failure status 1, not 255.
int main(int argc, char **argv)
{
    return WinMain(argc, argv) < 0 ? 1 : 0;
}
