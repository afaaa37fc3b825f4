#include "Q-VOR-LCX-PilotV40.h"
#include "winmain.h"

int main(int argc, char **argv)
{
    return WinMain(argc, argv);
}
