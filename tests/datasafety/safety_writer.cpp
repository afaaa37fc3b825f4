// Test driver for tst_killsafety: the whole program against the in-process
// simulator, writing the settings file, a parameter file and the hardware
// information file into argv[1] over and over until it is killed. Every
// write of generation g carries g in each of its values; "start g" and
// "done g" on stdout frame the writes.
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "apphost.h"
#include "globals.h"
#include "gui/gui.h"
#include "ui.h"
#include "uir.h"

// Generation g as it stands in the files: every 16-bit field of the
// parameter set and the TCP port text.
static void SetGeneration(long g)
{
    unsigned char *b = reinterpret_cast<unsigned char *>(&pset);
    for (int i = 0; i < 28; i++) {
        const uint16_t v = uint16_t((g * 31 + i) & 0xFFFF);
        std::memcpy(b + 2 * i, &v, 2);
    }
    pset.umSlope = uint32_t(g);
    SetCtrlVal(pConn, CONN_STR_IPADDR, QString("10.0.%1").arg(g).toLatin1().constData());
    SetCtrlVal(pConn, CONN_STR_TCPPORT, QString::number(g).toLatin1().constData());
}

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const long base = std::atol(argv[2]);
    if (!apphost::Start({"--motion", "static"}) || err_flag != 0) return 3;
    const QByteArray settings = (dir + "/LCX-Pilot.ini").toLocal8Bit();
    const QByteArray para = (dir + "/Q-VOR-LCXpara.ini").toLocal8Bit();
    const QString hwinfo = dir + "/HardwareInfoFile.ini";
    for (long g = base;; g++) {
        std::printf("start %ld\n", g);
        std::fflush(stdout);
        SetGeneration(g);
        WriteIniFile(settings.constData());
        if (WriteParaToIniFile(&pset, para.constData()) < 0) return 4;
        apphost::Popups().files = {hwinfo};
        GenerateHardwareInfoFile();
        if (std::strcmp(szStatus, "Transmission [HW-INFO-FILE] successful!") != 0) return 5;
        std::printf("done %ld\n", g);
        std::fflush(stdout);
    }
}
