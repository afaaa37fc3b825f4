// Writes the seed corpus (tests/fuzz/corpus/<target>/): the simulator's
// replies to every order, also with its faults, captured on a plain socket;
// the files the running program writes (settings, parameter file, hardware
// information file); the factory calibration file and small hand-made files.
// Run by hand after a change of the formats: seedgen <corpus dir> <calibration file>.
#include <QDir>
#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apphost.h"
#include "globals.h"
#include "gui/gui.h"
#include "link/com232.h"
#include "Q-VOR-LCX-PilotV40.h"

namespace {

using Bytes = std::vector<uint8_t>;
// The corpus directory from the command line. Put builds its paths on it, so main sets it before
// the first seed is written.
QString g_root;

// Writes prefix and body back to back into one file, replacing an older seed of the same name. The
// prefix holds the control bytes the target takes before the payload; the targets that need none
// get an empty one.
void Put(const QString &target, const QString &name, const Bytes &prefix, const Bytes &body)
{
    QDir().mkpath(g_root + "/" + target);
    QFile f(g_root + "/" + target + "/" + name);
    if (!f.open(QIODevice::WriteOnly)) return;
    f.write(reinterpret_cast<const char *>(prefix.data()), qint64(prefix.size()));
    f.write(reinterpret_cast<const char *>(body.data()), qint64(body.size()));
}

// Opens a blocking TCP connection to a port of this machine. The caller owns the returned
// descriptor; -1 means that the connection failed.
int Connect(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) return -1;
    return fd;
}

// Everything the simulator sends within the quiet time after a request.
Bytes Ask(int fd, uint8_t order, uint16_t word, const Bytes &data, int quietMs = 300)
{
    unsigned char frame[4096];
    const int n = BuildFrame(frame, order, word, data.empty() ? nullptr : data.data(), uint16_t(data.size()));
    if (write(fd, frame, size_t(n)) != n) return {};
    Bytes reply;
    pollfd p{fd, POLLIN, 0};
    // The quiet time starts anew after each chunk. With 300 ms, chunks arriving at 0, 200 and 400
    // ms all go into the reply, and the loop ends at about 700 ms. No length is checked, so cut or
    // garbled replies are captured as they come.
    while (poll(&p, 1, quietMs) > 0) {
        uint8_t buf[8192];
        const ssize_t got = read(fd, buf, sizeof buf);
        // A closed connection or a read error ends the reply; what has arrived until then is kept.
        if (got <= 0) break;
        reply.insert(reply.end(), buf, buf + got);
    }
    return reply;
}

// One request to capture: the name becomes part of the seed's file name, the other fields go to
// Ask.
struct Request {
    const char *name;
    uint8_t order;
    uint16_t word;
    Bytes data;
};

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: seedgen <corpus dir> <calibration file>\n");
        return 2;
    }
    g_root = QString::fromLocal8Bit(argv[1]);
    // Qt chooses its platform plugin when the application object is created, so this has to be set
    // before the start.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!apphost::Start({"--motion", "static", "--serial", "4711"})) return 3;
    lcxsim::Simulator *sim = apphost::sim();
    CloseLink();  // the seed client takes the simulator's only TCP connection
    const int fd = Connect(sim->tcpPort());
    if (fd < 0) return 4;

    // The send-ram request carries the set the simulator holds at this moment, so it is a
    // well-formed set of 60 bytes.
    const std::array<uint8_t, 60> ram = sim->ramParams();
    const Bytes para(ram.begin(), ram.end());
    const Bytes cal28(28, 0x11);
    // The requests run in this order on one connection, and the simulator keeps its state between
    // them: calibration is started before it is stopped, and word 0x1F00 is erased before it is
    // written.
    const std::vector<Request> requests = {
        {"echo", ORD_ECHO, 0, {}},           {"firmware", ORD_VERSION, 0, {}},
        {"measurement", ORD_RAW, 0, {}},     {"video", ORD_VIDEO, 0, {}},
        {"threshold", ORD_VIDEO, 1, {}},     {"hwinfo", ORD_HWINFO, 0, {}},
        {"para-ram", ORD_READ_PARA_RAM, 0, {}}, {"para-ee", ORD_READ_PARA_EE, 0, {}},
        {"send-ram", ORD_WRITE_PARA_RAM, 0, para}, {"teach", ORD_TEACH, 0, {}},
        {"reset", ORD_RESET, 0, {}},         {"calib-start", ORD_CALIBRATION, 1, {}},
        {"calib-stop", ORD_CALIBRATION, 0, {}}, {"vthd-ram", ORD_VTHD_RAM, 50, {}},
        {"calib-read", ORD_READ_CALIB_XF, 0x1100, {}}, {"xf-read", ORD_XF_READ, 0x1100, {8, 0}},
        {"xf-erase", ORD_XF_ERASE, 0x1F00, {}}, {"xf-write", ORD_XF_WRITE, 0x1F00, cal28},
        {"hwinfo-dump", ORD_HWINFO_DUMP, 19523, {}}, {"unknown-order", 99, 0, {}},
    };
    // byte 0: chunk class (bits 0-2), stale flag (bit 3), CRC mending (bits 4-5), request order (bits 6-7);
    // byte 1 seeds the chunk sizes; byte 2, with the stale flag, counts the stale bytes that follow (here
    // the tail of an old reply). The reply starts after these three bytes.
    const Bytes whole{0x07, 0x01, 0x00}, bytewise{0x00, 0x2A, 0x00}, mixed{0x05, 0x11, 0x00},
        staleBytes{0x0B, 0x05, 0x03, 0x55, 0x08, 0x00};
    // Each reply is stored under four prefixes, so the same bytes arrive in different cuts. In
    // staleBytes, 0x0B is binary 00001011: chunk class 3 with the stale flag set; then come seed
    // 5, the count 3 and the three stale bytes 55 08 00.
    for (const Request &r : requests) {
        const Bytes reply = Ask(fd, r.order, r.word, r.data);
        // An order without an answer gives no seed. The code below also reads reply[2] and
        // reply[3] and cuts at offset 8, so a reply used there must hold at least a whole header.
        if (reply.empty()) continue;
        for (const char *target : {"reply_serial", "reply_tcp"}) {
            Put(target, QString("%1-whole").arg(r.name), whole, reply);
            Put(target, QString("%1-bytewise").arg(r.name), bytewise, reply);
            Put(target, QString("%1-mixed").arg(r.name), mixed, reply);
            Put(target, QString("%1-stale").arg(r.name), staleBytes, reply);
        }
        // The scanner: byte 0 the order asked for (index 1: order 8), byte 1 the cuts.
        Put("scan", r.name, Bytes{0x01, 0x03}, reply);
        if (r.order == ORD_HWINFO || r.order == ORD_VERSION || r.order == ORD_ECHO) {
            const uint8_t routine = r.order == ORD_HWINFO ? 0 : r.order == ORD_VERSION ? 1 : 2;
            // Bytes 2 and 3 of the frame are its word. The contents begin at offset 8, after sync
            // (1), order (1), word (2), length (2) and the two CRC bytes.
            Bytes prefix{routine, 0x00, reply[2], reply[3]};
            Put("hwinfo", r.name, prefix, Bytes(reply.begin() + 8, reply.end()));
            // The same contents in a frame the sensor sends unasked (order 18).
            Bytes unasked{routine, uint8_t(0x80 | ORD_TRIGGERED), reply[2], reply[3]};
            // Here the second prefix byte is 0x80 | 18 = 0x92 instead of 0; word and contents stay
            // the same.
            Put("hwinfo", QString("%1-unasked").arg(r.name), unasked, Bytes(reply.begin() + 8, reply.end()));
            if (r.order == ORD_VERSION) {
                Put("hwinfo", "short-text", Bytes{3, 71, 0, 0}, Bytes(reply.begin() + 8, reply.end()));
                Put("hwinfo", "short-text-small", Bytes{3, 9, 0, 0}, Bytes(reply.begin() + 8, reply.end()));
            }
        }
    }
    // The simulator's faults on the measurement request.
    const char *faults[] = {"hdrcrc", "datacrc", "short,keep=30", "error,word=1", "error,word=2", "error,word=7",
                            "garbage,count=5", "flood,count=3000", "unasked,count=2"};
    // Each text is put behind "kind=", so it can bring further keys along: "short,keep=30" becomes
    // "order=8,mode=once,kind=short,keep=30".
    for (const char *fault : faults) {
        lcxsim::Fault f;
        std::string error;
        if (!lcxsim::parseFault(std::string("order=8,mode=once,kind=") + fault, f, error)) continue;
        sim->addFault(f);
        const Bytes reply = Ask(fd, ORD_RAW, 0, {});
        // Cleared although the mode is once: a fault that the request did not use up would
        // otherwise spoil the next capture.
        sim->clearFaults();
        // The separators become hyphens: "flood,count=3000" gives "fault-flood-count-3000".
        QString name = QString("fault-%1").arg(fault).replace(',', '-').replace('=', '-');
        for (const char *target : {"reply_serial", "reply_tcp"}) {
            Put(target, name + "-whole", whole, reply);
            Put(target, name + "-mixed", mixed, reply);
        }
        Put("scan", name, Bytes{0x01, 0x07}, reply);
        Put("scan", name + "-hunt", Bytes{0x04, 0x07}, reply);  // index 4: triggered frames hunted
    }
    // Two replies in one stream: only the first one counts.
    {
        // The declarations are evaluated from left to right, so the echo is answered completely
        // before the measurement is requested, and its reply comes first in the joined stream.
        const Bytes a = Ask(fd, ORD_ECHO, 0, {}), b = Ask(fd, ORD_RAW, 0, {});
        Bytes two = a;
        two.insert(two.end(), b.begin(), b.end());
        for (const char *target : {"reply_serial", "reply_tcp"}) Put(target, "two-replies", whole, two);
        Put("scan", "two-replies", Bytes{0x01, 0x05}, two);
    }
    // Closed before InitTCP_IP below, which needs the simulator's single connection for the
    // program itself.
    close(fd);

    // Firmware texts of foreign devices and odd forms.
    const char *texts[] = {"KELVARO X2.1.0 01.01.2020", "WXT12 V4.0.2 05.05.2016", "Q-VOR-MS V3.2.1 01.01.2014",
                           "no dots at all", "...  . .", "Q-VOR-LCX V4.0.3 17.03.2016 and a tail that fills all of "
                                                        "the seventy-two bytes"};
    int i = 0;
    for (const char *t : texts) {
        // The length comes from strlen, so the text goes out without a terminating zero.
        Put("hwinfo", QString("firmware-text-%1").arg(i), Bytes{1, 0, 0x39, 0x30}, Bytes(t, t + std::strlen(t)));
        // Only this second Put advances i, so both seeds of one text carry the same number.
        Put("hwinfo", QString("short-text-%1").arg(i++), Bytes{3, 40, 0, 0}, Bytes(t, t + std::strlen(t)));
    }

    // Files the running program writes.
    auto fileBytes = [](const QString &path) {
        // Opened without the text flag, so the line ends reach the corpus unchanged.
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        const QByteArray b = f.readAll();
        return Bytes(b.begin(), b.end());
    };
    const QString dir = apphost::ProgramDir();
    // The program writes its current settings, and the same bytes serve two targets: with two
    // control bytes for "settings", bare for "ini".
    WriteIniFile((dir + "/settings.ini").toLocal8Bit().constData());
    const Bytes settings = fileBytes(dir + "/settings.ini");
    Put("settings", "program-settings", Bytes{0, 0}, settings);
    Put("ini", "program-settings", {}, settings);
    WriteParaToIniFile(&pset, (dir + "/para.ini").toLocal8Bit().constData());
    const Bytes paraFile = fileBytes(dir + "/para.ini");
    Put("parafile", "program-parameters", {}, paraFile);
    Put("ini", "program-parameters", {}, paraFile);
    const char *oldNames = "[PARA]\r\nExt.Trigger-Mode = 3\r\nAnalog-Out-Mode = 5\r\nCCD-Operation-Mode = 2\r\n"
                           "Int.Trigger-Mode = 1\r\num-Slope = -1\r\n";
    Put("parafile", "old-key-names", {}, Bytes(oldNames, oldNames + std::strlen(oldNames)));
    // The path of COM8 is 100 characters long, the one of COM7 only 11, so both sides of an
    // eighty-character limit are covered.
    const char *ports = "[PORTS]\r\nCOM7 = \"/tmp/ttyLCX\"\r\nCOM8 = \"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1234"
                        "-if00-port0-and-a-path-longer-than-eighty-characters\"\r\n";
    Put("settings", "serial-ports", Bytes{1, 6}, Bytes(ports, ports + std::strlen(ports)));
    // The same text as above with 7 instead of 6 as the second control byte.
    Put("settings", "serial-ports-com8", Bytes{1, 7}, Bytes(ports, ports + std::strlen(ports)));
    Put("ini", "serial-ports", {}, Bytes(ports, ports + std::strlen(ports)));
    // Values at or beyond the edges: a port above 65535, an address with an escaped quote and
    // backslash, a list that announces 12 items and holds one, a panel width of two thousand
    // million, a code above 16 bits and a negative one.
    const char *service = "[CONNECTION]\r\nCOMM TYPE = 1\r\nIP ADDRESS = \"host\\\"with\\\\quote\"\r\n"
                          "PORT NUMBER = \"70000\"\r\n[IP ADDRESSES]\r\nLIST ITEMS = 12\r\nIP ADDR 1 = \"10.0.0.1\"\r\n"
                          "[APPLICATION]\r\nPanel max = 0\r\nPanel width = 2000000000\r\nPanel height = 3\r\n"
                          "[SERVICE]\r\nHW-INFO CODE = 70000\r\nUNLOCK CODE = -5\r\n";
    Put("settings", "odd-values", Bytes{0, 0}, Bytes(service, service + std::strlen(service)));
    Put("ini", "odd-values", {}, Bytes(service, service + std::strlen(service)));

    // The answer for the file dialog has to be in place before GenerateHardwareInfoFile runs, as
    // nobody is there to choose a file.
    apphost::Popups().files = {dir + "/hwinfo.ini"};
    // The same number that the hwinfo-dump request above sends as its word.
    service_code_hwinfo = 19523;
    // The program's link has been closed since the start of the capture; it is opened again so
    // that the hardware information can be read from the simulator.
    InitTCP_IP();
    GenerateHardwareInfoFile();
    Put("ini", "program-hwinfo", {}, fileBytes(dir + "/hwinfo.ini"));

    const Bytes calib = fileBytes(QString::fromLocal8Bit(argv[2]));
    Put("calibfile", "factory", {}, calib);
    // A lookup table of only three values under a full header, with plain LF line ends where the
    // hand-made settings texts use CRLF.
    const char *header = "[HEADER]\nHW LCX_512_CL\nOBJ OBK_18_75\nSN 99\nXF 2048\nSL 12.5\nD 100\nF 12.8\n[LOOKUP]\n1 2 3\n";
    Put("calibfile", "short-table", {}, Bytes(header, header + std::strlen(header)));
    apphost::Finish();
    std::printf("corpus written to %s\n", argv[1]);
    return 0;
}
