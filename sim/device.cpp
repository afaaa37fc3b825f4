/*
 * Answers one request at a time as the sensor would. handle() presets an empty success reply,
 * looks the order number up in table_ and lets the handler fill in the rest. The handlers share
 * the RAM and EEPROM parameter sets, a threshold curve for each, the flash image and the latest
 * scan. init() must run before the first request, because it loads or builds that state. Measured
 * answers call scanNow() first, which uses the time last left in nowUs_, and handlers that change
 * EEPROM or flash save it before they return.
 */
#include "device.h"

#include <algorithm>
#include <cstring>

namespace lcxsim {

// Orders 1 and 3, 2 and 4, and 13 and 14 share a handler that tells them apart by req.order. An
// order without a row is answered with kErrUnknownOrder.
const Device::Entry Device::kHandlers[] = {
    {1, &Device::writeParams},     {2, &Device::readParams},     {3, &Device::writeParams},
    {4, &Device::readParams},      {5, &Device::echo},           {6, &Device::teach},
    {7, &Device::version},         {8, &Device::record},         {9, &Device::videoData},
    {10, &Device::hardwareInfo},   {11, &Device::resetMaxMin},   {12, &Device::calibration},
    {13, &Device::storeThreshold}, {14, &Device::storeThreshold}, {23, &Device::writeCalib},
    {24, &Device::readCalib},      {180, &Device::erasePage},    {182, &Device::writeFlash},
    {184, &Device::readFlash},     {190, &Device::baudRate},     {194, &Device::dump},
};

Device::Device(const Options &o)
    : id_(o.identity), serviceCode_(o.serviceCode), still_(o.still), storage_(o.stateDir),
      meas_(o.identity.pixels, o.identity.adc, o.motion, o.seed)
{
    for (const Entry &e : kHandlers)
        table_[e.order] = e.handler;
}

CalibHeader Device::factoryCalib() const
{
    CalibHeader h{};
    h.hwType = id_.hwType;
    h.objType = 473120;
    h.serNo = id_.serial;
    h.xfSize = 2048;
    // Q14 format, so 125 is stored as 2048000.
    h.umSlope = 125 * 16384;                 // 125 um per pixel
    h.umObjectDist = 500000;                 // 500 mm
    // In um: 1024 pixels give 128000, a line of 128 mm.
    h.umFieldSize = uint32_t(id_.pixels) * 125; // the line seen through the objective
    return h;
}

bool Device::init(std::string &error)
{
    if (!storage_.prepare(error))
        return false;
    Curve curve{};
    // Flash comes before EEPROM, because factory parameters take their slope from the calibration
    // header in flash.
    const bool haveFlash = storage_.loadFlash(flash_);
    if (!haveFlash)
        writeFactoryFlash(flash_, factoryCalib(), id_.pixels);
    if (storage_.loadEeprom(params_.eeprom, curve)) {
        meas_.setEepromCurve(curve);
    } else {
        uint8_t rec[kCalibSize];
        flash_.read(kCalibPage, rec, sizeof rec);
        params_.eeprom = factoryParams(id_.pixels, calibSlope(rec));
        // Needs the factory parameters set just above, as the curve depends on their VideoThdAuto.
        meas_.setEepromCurve(meas_.factoryCurve(params_.eeprom.get(VideoThdAuto)));
        persistEeprom();
    }
    if (!haveFlash)
        persistFlash();
    // Power-up: RAM from EEPROM.
    params_.ram = params_.eeprom;
    meas_.setRamCurve(meas_.eepromCurve());
    return true;
}

void Device::handle(const RxFrame &req, int64_t nowUs, Reply &out)
{
    nowUs_ = nowUs;
    // Handlers set only what differs from an empty reply with the same order number. The data
    // array is not cleared, so a handler must fill every byte that its len covers.
    out.order = req.order;
    out.word = 0;
    out.len = 0;
    out.baudAfter = -1;
    const Handler h = table_[req.order];
    if (!h) {
        out.error(kErrUnknownOrder);
        return;
    }
    (this->*h)(req, out);
}

void Device::scanNow()
{
    // A copy, so the forced mode does not show up when the client reads the RAM parameters back.
    ParamSet p = params_.ram;
    // In calibration mode the sensor measures the reference object's size.
    if (calibrating_)
        p.set(EvalMode, 2);
    // A still scene is measured at time 0 every time: no light drift, no new
    // noise, the input pattern frozen, so the same requests give the same answers.
    meas_.update(still_ ? 0 : nowUs_, p);
}

void Device::recordNow(int64_t nowUs, uint8_t *out40)
{
    nowUs_ = nowUs;
    scanNow();
    meas_.fillRecord(out40, params_.ram);
}

void Device::videoNow(int64_t nowUs, uint8_t *out512)
{
    nowUs_ = nowUs;
    scanNow();
    meas_.fillVideo(out512);
}

void Device::shortRecord(int64_t nowUs, uint8_t *out12)
{
    uint8_t rec[kRecordSize];
    recordNow(nowUs, rec);
    std::memcpy(out12, rec, kShortRecordSize);
}

void Device::writeParams(const RxFrame &req, Reply &out)
{
    if (req.length != kParamSize)
        return out.error(kErrInvalidRequest);
    // An order 3 write leaves RAM alone and takes effect when init() next copies EEPROM to RAM; an
    // order 1 write is lost at that point.
    ParamSet &target = req.order == 1 ? params_.ram : params_.eeprom;
    std::memcpy(target.bytes.data(), req.data, kParamSize);
    if (req.order == 3)
        persistEeprom();
}

void Device::readParams(const RxFrame &req, Reply &out)
{
    const ParamSet &src = req.order == 2 ? params_.ram : params_.eeprom;
    std::memcpy(out.data, src.bytes.data(), kParamSize);
    // The whole set is copied, but paramLength may announce less, to play a sensor that answers
    // short.
    out.len = std::min<uint16_t>(id_.paramLength, kParamSize);
}

void Device::echo(const RxFrame &, Reply &out) { out.word = id_.serial; }

void Device::teach(const RxFrame &, Reply &out)
{
    scanNow();
    // While calibrating, the value taught is the width, since scanNow() forces that mode. It goes
    // to RAM only.
    const uint16_t v = meas_.scan().mValue;
    params_.ram.set(TeachValue, v);
    putU16(out.data, v);
    out.len = 2;
}

void Device::version(const RxFrame &, Reply &out)
{
    const size_t len = std::min<size_t>(id_.firmwareLength, kMaxData);
    std::memset(out.data, 0, len);
    // The smallest of text, 72 and len is copied and the rest stays zero: the 27-byte default text
    // in a 72-byte reply is followed by 45 zeros, and a length of 10 sends its first 10 bytes.
    std::memcpy(out.data, id_.firmware.data(), std::min({id_.firmware.size(), kFirmwareTextSize, len}));
    out.len = uint16_t(len);
    out.word = id_.serial;
}

void Device::record(const RxFrame &, Reply &out)
{
    recordNow(nowUs_, out.data);
    out.len = kRecordSize;
}

void Device::videoData(const RxFrame &req, Reply &out)
{
    // Word 0 asks for fresh video; any other word returns the RAM threshold curve without a new
    // scan.
    if (req.word == 0) {
        videoNow(nowUs_, out.data);
    } else {
        const Curve &c = meas_.ramCurve();
        for (int i = 0; i < kVideoSamples; ++i)
            putU16(out.data + 2 * i, c[i]);
    }
    out.len = kVideoBytes;
}

void Device::hwInfo(uint8_t *out) const
{
    // Bytes 26 to 35 have no field below and go out as zero.
    std::memset(out, 0, kHwInfoSize);
    putU32(out + 0, uint32_t(id_.sensorType));
    putU32(out + 4, uint32_t(id_.hwType));
    putU32(out + 8, 0x20160317);  // firmware build date
    putU16(out + 12, id_.serial);
    putU16(out + 14, id_.fwVersion);
    putU16(out + 16, 1024);
    putU16(out + 18, id_.pixels);
    putU16(out + 20, 1);
    putU16(out + 22, 1024);
    putU16(out + 24, id_.adc);
}

void Device::hardwareInfo(const RxFrame &, Reply &out)
{
    hwInfo(out.data);
    out.len = kHwInfoSize;
}

void Device::resetMaxMin(const RxFrame &, Reply &) { meas_.resetMaxMin(); }

void Device::calibration(const RxFrame &req, Reply &out)
{
    switch (req.word) {
    case 0: calibrating_ = false; break;
    case 1: calibrating_ = true; break;
    case 2:
        // The program turns its switch off after a save without a stop.
        if (req.length != 4)
            return out.error(kErrInvalidRequest);
        // The four bytes are the slope in Q14. It is stored in RAM only, so a restart brings back
        // the EEPROM slope.
        params_.ram.setSlope(getU32(req.data));
        calibrating_ = false;
        break;
    default: return out.error(kErrInvalidRequest);
    }
}

void Device::storeThreshold(const RxFrame &req, Reply &)
{
    // The curve is derived from the video, so a scan at the current time has to come first.
    scanNow();
    const Curve c = meas_.curveFromVideo(req.word);
    meas_.setRamCurve(c);
    params_.ram.set(VideoThdAuto, req.word);
    // Order 13 stops at RAM. Order 14 also stores the curve and its word in EEPROM, but none of
    // the other RAM parameters.
    if (req.order == 14) {
        meas_.setEepromCurve(c);
        params_.eeprom.set(VideoThdAuto, req.word);
        persistEeprom();
    }
}

void Device::writeCalib(const RxFrame &req, Reply &out)
{
    // The tests run left to right, so nothing is written when the address or the length is wrong.
    if (req.word != kCalibPage || req.length == 0 || !flash_.write(kCalibPage, req.data, req.length))
        return out.error(kErrInvalidRequest);
    persistFlash();
}

void Device::readCalib(const RxFrame &req, Reply &out)
{
    if (req.word != kCalibPage)
        return out.error(kErrInvalidRequest);
    flash_.read(kCalibPage, out.data, kCalibSize);
    out.len = kCalibSize;
}

void Device::erasePage(const RxFrame &req, Reply &out)
{
    if (!flash_.erasePage(req.word))
        return out.error(kErrInvalidRequest);
    persistFlash();
}

void Device::writeFlash(const RxFrame &req, Reply &out)
{
    if (req.length == 0 || !flash_.write(req.word, req.data, req.length))
        return out.error(kErrInvalidRequest);
    persistFlash();
}

// The count travels in one byte; 0 stands for a whole page of 256 words.
void Device::readFlash(const RxFrame &req, Reply &out)
{
    if (req.length < 1)
        return out.error(kErrInvalidRequest);
    const size_t words = req.data[0] ? req.data[0] : 256;
    // At most 256 words, so 512 bytes of the reply. A range that the flash refuses leaves len at 0
    // through the error reply.
    if (!flash_.read(req.word, out.data, words * 2))
        return out.error(kErrInvalidRequest);
    out.len = uint16_t(words * 2);
}

// Answered at the old rate; the new one holds in RAM only.
void Device::baudRate(const RxFrame &req, Reply &out)
{
    // Words above 4 select index 4 and are not refused.
    const uint16_t index = req.word <= 4 ? req.word : 4;
    params_.ram.set(Rs232Baudrate, index);
    out.baudAfter = index;
}

// Service dump: hardware information, EEPROM parameter set, calibration
// header and firmware text, then uptime and zeros.
void Device::dump(const RxFrame &req, Reply &out)
{
    // A wrong code gets the same answer as an order that does not exist.
    if (req.word != serviceCode_)
        return out.error(kErrUnknownOrder);
    uint8_t *d = out.data;
    std::memset(d, 0, kMaxData);
    hwInfo(d);
    // Each block starts where the one before ends: 36 bytes of hardware information, 60 of
    // parameters up to 96, the calibration header up to 124, 72 of text up to 196, then the uptime
    // in seconds.
    std::memcpy(d + 36, params_.eeprom.bytes.data(), kParamSize);
    flash_.read(kCalibPage, d + 96, kCalibSize);
    std::memcpy(d + 124, id_.firmware.data(), std::min(id_.firmware.size(), kFirmwareTextSize));
    putU32(d + 196, uint32_t(nowUs_ / 1000000));
    out.len = kMaxData;
}

} // namespace lcxsim
