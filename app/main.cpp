#include "Q-VOR-LCX-PilotV40.h"

int main(int argc, char **argv)
{
    return WinMain(argc, argv);
}
