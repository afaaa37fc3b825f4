// The Q-VOR-LCX sensor simulator: the sensor's firmware as seen from the
// wire, served over TCP and a pseudo-terminal. Runs on its own thread; the
// members of Simulator may be called from another thread while it runs
// (start and stop from one thread only). Before start() or after stop() the
// state members do nothing and return zeros.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace lcxsim {

enum class Motion { Static, Sweep };

// What the sensor tells about itself.
struct Identity {
    std::string firmware = "Q-VOR-LCX V4.0.3 17.03.2016"; // order 7, at most 72 bytes
    uint16_t fwVersion = 403;
    uint16_t firmwareLength = 72;  // data length of the order-7 reply
    uint16_t paramLength = 60;     // data length of the parameter read replies (orders 2, 4)
    int32_t sensorType = 361206;
    int32_t hwType = 472917;
    uint16_t pixels = 1024;
    uint16_t adc = 1024; // video full scale in counts
    uint16_t serial = 1234;
};

enum class FaultKind {
    NoReply,   // the request is carried out, the reply is not sent
    Late,      // the reply is sent after `value` ms (default 2500)
    HeaderCrc, // the reply's header CRC is wrong
    DataCrc,   // the reply's data CRC is wrong (header CRC matches it)
    Short,     // only `value` data bytes are sent (default half); the header announces all
    Error,     // error reply (order 0) with word `value` (default 2) instead; the request is not carried out
    Garbage,   // `value` bytes (default 5) without a sync byte before the reply
    Close,     // `value` bytes of the reply (default half), then TCP closes; a pty falls silent
    Flood,     // `value` bytes (default 2000) without a sync byte instead of the reply
    Unasked,   // `value` triggered frames (order 18, default 1) before the reply
    Alter,     // a parameter write (order 1 or 3) is carried out, then the 16-bit field at byte
               // offset `value` (default 20, Average) of that memory is changed by +1; the reply is normal
};

enum class FaultMode { Once, Every, Always };

struct Fault {
    int order = -1; // order number of the request, -1 = every order
    FaultKind kind = FaultKind::NoReply;
    FaultMode mode = FaultMode::Always;
    unsigned every = 1; // n of FaultMode::Every: the n-th, 2n-th, ... matching request
    int value = -1;     // delay, word, byte count; -1 = the kind's default
};

// Parses the command-line form, e.g. "order=8,kind=datacrc,mode=every:3".
bool parseFault(const std::string &text, Fault &out, std::string &error);
std::string faultText(const Fault &f);

struct Options {
    Identity identity;
    int tcpPort = 5000; // 0 = any free port (see Simulator::tcpPort), -1 = no TCP server
    std::string bindAddress = "127.0.0.1";
    std::string ptyPath;           // symlink to the pty's device; empty = no pty
    bool baudPacing = false;       // pty bytes no faster than the baud rate allows
    int baudIndex = 4;             // 0..4 = 9600, 19200, 38400, 57600, 115200
    uint16_t serviceCode = 19523;  // word that unlocks order 194
    unsigned triggerMs = 500;      // interval of triggered frames (RS-232-Mode 1)
    Motion motion = Motion::Sweep;
    bool still = false;            // the scene stands still in time: one scan, repeated
    std::string stateDir;          // EEPROM and flash kept here; empty = factory state every run
    std::string logFile;           // every frame with a timestamp; empty = no log
    std::vector<Fault> faults;
    uint32_t seed = 1;             // noise pattern
};

constexpr int kBaudRates[5] = {9600, 19200, 38400, 57600, 115200};

struct Counters {
    std::array<uint64_t, 256> framesReceived{}; // request frames that passed both CRC tests, by order
    uint64_t badHeaders = 0;   // sync byte followed by a failing header CRC
    uint64_t badData = 0;      // data CRC wrong, or more data announced than the sensor takes
    uint64_t skippedBytes = 0; // bytes that could not start a header
    uint64_t triggeredFrames = 0;
    uint64_t connections = 0;  // TCP clients accepted
};

class Engine;

class Simulator {
public:
    Simulator();
    ~Simulator(); // stops
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    // Opens the transports and starts the simulator's thread. On failure
    // returns false and, when given, the reason in *error.
    bool start(const Options &options, std::string *error = nullptr);
    void stop(); // closes the transports, removes the pty symlink
    bool running() const;

    uint16_t tcpPort() const;      // the port actually bound (after start)
    std::string ptyDevice() const; // e.g. /dev/pts/3, empty without a pty
    // The rate in baud the pseudo-terminal's settings hold, -1 without a pty.
    // Both ends share them, so this is the rate the client set on its side;
    // read through the simulator's own descriptor, since a client's exclusive
    // lock (TIOCEXCL) refuses a second open to anyone but root.
    long ptyLineSpeed() const;

    void addFault(const Fault &f);
    void clearFaults();

    std::array<uint8_t, 60> ramParams() const;
    void setRamParams(const std::array<uint8_t, 60> &p);
    std::array<uint8_t, 60> eepromParams() const;
    void setEepromParams(const std::array<uint8_t, 60> &p); // persisted with a state directory
    uint16_t ramField(int offset) const; // 16-bit field at an even byte offset 0..58
    void setRamField(int offset, uint16_t value);

    std::array<uint8_t, 512> flashPage(int page) const; // page 0..15
    void setFlashPage(int page, const std::array<uint8_t, 512> &bytes);

    std::array<uint8_t, 40> measurementRecord(); // what order 8 answers now
    std::array<int16_t, 256> video();            // what order 9 word 0 answers now
    std::array<uint16_t, 256> thresholdCurve() const; // the curve in RAM (order 9 word 1)
    void setObject(double left, double right); // pins the object; pixel p covers p-1 .. p
    void setMotion(Motion m);

    void setTriggered(bool on); // RS-232-Mode 1 (on) or 0 in the RAM parameter set
    bool triggered() const;

    int baudIndex() const; // the serial line's current rate

    Counters counters() const;
    uint64_t framesReceived(uint8_t order) const;
    void resetCounters();

private:
    std::unique_ptr<Engine> engine_;
    std::thread thread_;
};

} // namespace lcxsim
