// The simulator's event loop: waits on the transports, hands each request
// to the device, applies the faults, queues the replies, sends the
// triggered frames. Everything the API touches is guarded by mutex().
#pragma once

#include "channel.h"
#include "clock.h"
#include "device.h"
#include "faults.h"
#include "framelog.h"
#include "lcxsim.h"
#include "link_pty.h"
#include "link_tcp.h"
#include "sys.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace lcxsim {

class Engine {
public:
    explicit Engine(const Options &o);
    ~Engine();

    bool open(std::string &error); // memory, log, transports
    void run();                    // until requestStop()
    void requestStop();
    void wake(); // state changed from outside: look at the timers again

    std::mutex &mutex() { return mu_; }
    // Under mutex():
    Device &device() { return dev_; }
    FaultTable &faults() { return faults_; }
    Counters &counters() { return counters_; }
    int64_t nowUs() const { return (monotonicNs() - startNs_) / 1000; }

    uint16_t tcpPort() const { return tcp_ ? tcp_->port() : 0; }
    std::string ptyDevice() const { return pty_ ? pty_->device() : std::string(); }
    long ptyLineSpeed() const { return pty_ ? pty_->lineSpeed() : -1; }
    int baudIndex() const { return line_.index; }

private:
    void readFrom(Channel &ch, int64_t now);
    void handleEvent(Channel &ch, RxEvent ev, int64_t now);
    void emit(Channel &ch, const Reply &r, const Fault *f, int64_t now);
    void sendGarbage(Channel &ch, size_t n, int64_t notBefore, const char *what);
    int64_t serviceTriggers(int64_t now);
    int64_t serviceChannel(Channel &ch, int64_t now);

    Options opt_;
    std::mutex mu_;
    Device dev_;
    FaultTable faults_;
    Counters counters_;
    FrameLog log_;
    SerialLine line_;
    std::unique_ptr<TcpServer> tcp_;
    std::unique_ptr<PtyPort> pty_;
    sys::Waker wake_;
    std::atomic<bool> stop_{false};
    int64_t startNs_ = 0;
    int64_t nextTriggerNs_ = -1;
    uint16_t triggerCount_ = 0;
    uint32_t garbageSeed_ = 0x2545F491u;
    Reply reply_;
    uint8_t rxBuf_[4096];
    uint8_t txBuf_[kMaxFrame];
    uint8_t garbage_[4096];
};

} // namespace lcxsim
