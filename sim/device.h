// The sensor's firmware behind the frame layer: one handler per order
// number, over the parameter store, the flash and the line scan.
#pragma once

#include "flash.h"
#include "frame.h"
#include "lcxsim.h"
#include "measurement.h"
#include "params.h"
#include "storage.h"

#include <string>

namespace lcxsim {

// Words of the error reply (order 0).
enum : uint16_t {
    kErrUnknownOrder = 1,
    kErrCommunication = 2,
    kErrInvalidRequest = 3, // bad address, length or mode
};

constexpr size_t kFirmwareTextSize = 72;
constexpr size_t kHwInfoSize = 36;
constexpr uint8_t kOrderTriggered = 18;

struct Reply {
    uint8_t order = 0;
    uint16_t word = 0;
    uint16_t len = 0;
    int baudAfter = -1; // switch the serial line to this index once the reply is out
    uint8_t data[kMaxData];

    void error(uint16_t code)
    {
        order = 0;
        word = code;
        len = 0;
        baudAfter = -1;
    }
};

class Device {
public:
    explicit Device(const Options &o);
    // Loads the memory from the state directory, or the factory state.
    bool init(std::string &error);

    void handle(const RxFrame &req, int64_t nowUs, Reply &out);
    // The 12-byte record of a triggered frame.
    void shortRecord(int64_t nowUs, uint8_t *out12);
    // What orders 8 and 9 (word 0) answer at this moment.
    void recordNow(int64_t nowUs, uint8_t *out40);
    void videoNow(int64_t nowUs, uint8_t *out512);

    ParamStore &params() { return params_; }
    Flash &flash() { return flash_; }
    Measurement &measurement() { return meas_; }
    void persistEeprom() const { storage_.saveEeprom(params_.eeprom, meas_.eepromCurve()); }
    void persistFlash() const { storage_.saveFlash(flash_); }
    bool calibrating() const { return calibrating_; }

private:
    using Handler = void (Device::*)(const RxFrame &, Reply &);
    struct Entry {
        uint8_t order;
        Handler handler;
    };
    static const Entry kHandlers[];

    CalibHeader factoryCalib() const;
    void hwInfo(uint8_t *out36) const;
    void scanNow();

    void writeParams(const RxFrame &, Reply &);
    void readParams(const RxFrame &, Reply &);
    void echo(const RxFrame &, Reply &);
    void teach(const RxFrame &, Reply &);
    void version(const RxFrame &, Reply &);
    void record(const RxFrame &, Reply &);
    void videoData(const RxFrame &, Reply &);
    void hardwareInfo(const RxFrame &, Reply &);
    void resetMaxMin(const RxFrame &, Reply &);
    void calibration(const RxFrame &, Reply &);
    void storeThreshold(const RxFrame &, Reply &);
    void writeCalib(const RxFrame &, Reply &);
    void readCalib(const RxFrame &, Reply &);
    void erasePage(const RxFrame &, Reply &);
    void writeFlash(const RxFrame &, Reply &);
    void readFlash(const RxFrame &, Reply &);
    void baudRate(const RxFrame &, Reply &);
    void dump(const RxFrame &, Reply &);

    Identity id_;
    uint16_t serviceCode_;
    bool still_;
    Storage storage_;
    ParamStore params_;
    Flash flash_;
    Measurement meas_;
    Handler table_[256] = {};
    int64_t nowUs_ = 0;
    bool calibrating_ = false;
};

} // namespace lcxsim
