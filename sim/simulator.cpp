// The in-process face of the simulator: a thread running the engine, and
// locked access to its state.
#include "engine.h"
#include "lcxsim.h"


namespace lcxsim {

namespace {
// Holds the engine's mutex until the end of the enclosing scope. It takes a reference, so callers
// test engine_ for null first.
struct Locked {
    explicit Locked(Engine &e) : lock(e.mutex()) {}
    std::lock_guard<std::mutex> lock;
};
} // namespace

Simulator::Simulator() = default;

// Destroying a std::thread that is still joinable terminates the process, so the join in stop()
// has to come first.
Simulator::~Simulator() { stop(); }

bool Simulator::start(const Options &options, std::string *error)
{
    // A running engine is ended first, since assigning to a joinable thread_ would terminate the
    // process. It stays ended even if the new one fails to open.
    stop();
    auto engine = std::make_unique<Engine>(options);
    std::string err;
    if (!engine->open(err)) {
        if (error)
            *error = err;
        return false;
    }
    // Ownership moves here only after open() succeeded, so a failed start leaves engine_ null and
    // running() false. The thread borrows a plain pointer, which stays valid because stop() joins
    // before it resets engine_.
    engine_ = std::move(engine);
    thread_ = std::thread([e = engine_.get()] { e->run(); });
    return true;
}

void Simulator::stop()
{
    if (!engine_)
        return;
    // The order matters: ask run() to end, wait for the thread, and only then destroy the engine
    // it works on.
    engine_->requestStop();
    if (thread_.joinable())
        thread_.join();
    engine_.reset();
}

bool Simulator::running() const { return engine_ != nullptr; }

uint16_t Simulator::tcpPort() const { return engine_ ? engine_->tcpPort() : 0; }

std::string Simulator::ptyDevice() const { return engine_ ? engine_->ptyDevice() : std::string(); }

long Simulator::ptyLineSpeed() const { return engine_ ? engine_->ptyLineSpeed() : -1; }

void Simulator::addFault(const Fault &f)
{
    if (!engine_)
        return;
    Locked l(*engine_);
    engine_->faults().add(f);
}

void Simulator::clearFaults()
{
    if (!engine_)
        return;
    Locked l(*engine_);
    engine_->faults().clear();
}

std::array<uint8_t, 60> Simulator::ramParams() const
{
    if (!engine_)
        return {};
    Locked l(*engine_);
    return engine_->device().params().ram.bytes;
}

void Simulator::setRamParams(const std::array<uint8_t, 60> &p)
{
    if (!engine_)
        return;
    {
        // The inner scope releases the mutex before wake(), so the woken engine does not find it
        // still held by this thread.
        Locked l(*engine_);
        engine_->device().params().ram.bytes = p;
    }
    engine_->wake();
}

std::array<uint8_t, 60> Simulator::eepromParams() const
{
    if (!engine_)
        return {};
    Locked l(*engine_);
    return engine_->device().params().eeprom.bytes;
}

void Simulator::setEepromParams(const std::array<uint8_t, 60> &p)
{
    if (!engine_)
        return;
    Locked l(*engine_);
    // Only the power-up copy changes; the working copy in ram keeps its values.
    engine_->device().params().eeprom.bytes = p;
    engine_->device().persistEeprom();
}

namespace {
// Accepts the even offsets 0 to 58, so that get() and set() find both bytes inside the 60. Offsets
// 56 and 58 reach the low and high half of the 32-bit slope; 59 and 60 are refused.
bool fieldOffset(int offset) { return offset >= 0 && offset <= int(kParamSize) - 2 && offset % 2 == 0; }
} // namespace

uint16_t Simulator::ramField(int offset) const
{
    // A result of 0 can therefore mean a stored 0, a refused offset or a stopped simulator.
    if (!engine_ || !fieldOffset(offset))
        return 0;
    Locked l(*engine_);
    return engine_->device().params().ram.get(Field(offset));
}

void Simulator::setRamField(int offset, uint16_t value)
{
    if (!engine_ || !fieldOffset(offset))
        return;
    {
        Locked l(*engine_);
        engine_->device().params().ram.set(Field(offset), value);
    }
    engine_->wake();
}

std::array<uint8_t, 512> Simulator::flashPage(int page) const
{
    std::array<uint8_t, 512> out{};
    if (!engine_)
        return out;
    Locked l(*engine_);
    // The mask wraps the page number into 0 to 15: page 3 starts at kFlashBase + 0x300, 16 is page
    // 0 again and -1 is page 15.
    engine_->device().flash().read(uint16_t(kFlashBase + (page & 15) * 0x100), out.data(), out.size());
    return out;
}

void Simulator::setFlashPage(int page, const std::array<uint8_t, 512> &bytes)
{
    if (!engine_)
        return;
    Locked l(*engine_);
    engine_->device().flash().write(uint16_t(kFlashBase + (page & 15) * 0x100), bytes.data(), bytes.size());
    engine_->device().persistFlash();
}

std::array<uint8_t, 40> Simulator::measurementRecord()
{
    std::array<uint8_t, 40> out{};
    if (!engine_)
        return out;
    Locked l(*engine_);
    engine_->device().recordNow(engine_->nowUs(), out.data());
    return out;
}

std::array<int16_t, 256> Simulator::video()
{
    uint8_t raw[kVideoBytes];
    if (!engine_)
        return {};
    {
        // The lock covers only the filling of raw; the conversion below works on this thread's own
        // buffer.
        Locked l(*engine_);
        engine_->device().videoNow(engine_->nowUs(), raw);
    }
    std::array<int16_t, 256> out{};
    for (int i = 0; i < 256; ++i)
        out[i] = int16_t(getU16(raw + 2 * i));
    return out;
}

std::array<uint16_t, 256> Simulator::thresholdCurve() const
{
    if (!engine_)
        return {};
    Locked l(*engine_);
    return engine_->device().measurement().ramCurve();
}

void Simulator::setObject(double left, double right)
{
    if (!engine_)
        return;
    Locked l(*engine_);
    engine_->device().measurement().setObject(left, right);
}

void Simulator::setMotion(Motion m)
{
    if (!engine_)
        return;
    Locked l(*engine_);
    engine_->device().measurement().setMotion(m);
}

// Going through setRamField() brings its locking, its wake-up and its silent return when stopped.
void Simulator::setTriggered(bool on) { setRamField(Rs232Mode, on ? 1 : 0); }

// Only the value 1 counts: any other mode reads as false, as does a stopped simulator, for which
// ramField() gives 0.
bool Simulator::triggered() const { return ramField(Rs232Mode) == 1; }

int Simulator::baudIndex() const { return engine_ ? engine_->baudIndex() : 0; }

Counters Simulator::counters() const
{
    if (!engine_)
        return {};
    Locked l(*engine_);
    return engine_->counters();
}

uint64_t Simulator::framesReceived(uint8_t order) const
{
    if (!engine_)
        return 0;
    Locked l(*engine_);
    return engine_->counters().framesReceived[order];
}

void Simulator::resetCounters()
{
    if (!engine_)
        return;
    Locked l(*engine_);
    engine_->counters() = Counters{};
}

} // namespace lcxsim
