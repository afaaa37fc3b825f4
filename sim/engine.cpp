/*
 * Runs the simulated sensor on one event loop that serves a TCP port, a pty or both. Each round of
 * run() first does what is due (triggered frames, stalled requests, delayed output), then sleeps
 * until the nearest deadline or until a descriptor is ready. Received bytes go from readFrom()
 * through the channel's receiver to handleEvent(), which has the device fill reply_, and emit()
 * turns that into a frame, altered if a fault fired. open() must succeed before run() is called.
 * The loop holds the mutex while it works on the device, the fault table and the counters, but not
 * while it sleeps.
 */
#include "engine.h"

#include "crc8.h"
#include "sys.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lcxsim {

namespace {
// A request that stops arriving half-way is dropped after this pause, so
// that the next request is not read as its tail.
constexpr int64_t kRxGapNs = 250000000;
// Upper limit only: serviceTriggers() takes half the trigger period if that is shorter. With a 100
// ms period unread bytes are dropped after 50 ms of quiet, with 1000 ms after 200 ms.
constexpr int64_t kUnreadAgeNs = 200000000;
} // namespace

Engine::Engine(const Options &o) : opt_(o), dev_(o)
{
    for (const Fault &f : o.faults)
        faults_.add(f);
}

Engine::~Engine() = default;

bool Engine::open(std::string &error)
{
    // Log times and the time handed to the device both count from here, so it is set before
    // anything is logged or handled.
    startNs_ = monotonicNs();
    log_.setStart(startNs_);
    if (!dev_.init(error))
        return false;
    if (!opt_.logFile.empty() && !log_.open(opt_.logFile, error))
        return false;
    if (!wake_.open(error))
        return false;
    // Has to precede the pty, which takes its first rate from it. Settings outside the range are
    // pulled in, so 9 becomes 4.
    line_.index = std::clamp(opt_.baudIndex, 0, 4);
    if (opt_.tcpPort >= 0) {
        tcp_ = std::make_unique<TcpServer>(log_, line_);
        if (!tcp_->open(opt_.bindAddress, opt_.tcpPort, error))
            return false;
    }
    if (!opt_.ptyPath.empty()) {
        pty_ = std::make_unique<PtyPort>(log_, line_);
        if (!pty_->open(opt_.ptyPath, error))
            return false;
        pty_->setPacing(opt_.baudPacing);
        pty_->setRate(line_.index);
        line_.pty = pty_.get();
    }
    return true;
}

void Engine::requestStop()
{
    // The flag goes first: a loop woken before it is set could test it, find it false and go back
    // to sleep.
    stop_ = true;
    wake();
}

void Engine::wake()
{
    wake_.notify();
}

void Engine::run()
{
    // Byte pacing needs wake-ups close to the time asked for.
    sys::preciseTimers();
    sys::PollFd fds[4];
    while (!stop_) {
        const int64_t now = monotonicNs();
        int64_t next = serviceTriggers(now);
        if (tcp_)
            next = std::min(next, serviceChannel(*tcp_, now));
        if (pty_)
            next = std::min(next, serviceChannel(*pty_, now));

        int n = 0;
        fds[n++] = sys::pollFd(wake_.fd(), POLLIN);
        // Either the listener or the client is polled, so a second client is not accepted while
        // one is connected. An index of -1 marks an absent entry; at most three entries are in
        // use.
        const int iListen = tcp_ && !tcp_->connected() ? n : -1;
        if (iListen >= 0)
            fds[n++] = sys::pollFd(tcp_->listenFd(), POLLIN);
        const int iTcp = tcp_ && tcp_->connected() ? n : -1;
        // POLLOUT is asked for only while output is waiting, since a socket with free buffer space
        // would end every wait at once.
        if (iTcp >= 0)
            fds[n++] = sys::pollFd(tcp_->fd(), short(POLLIN | (tcp_->wantsWrite() ? POLLOUT : 0)));
        const int iPty = pty_ ? n : -1;
        if (iPty >= 0)
            fds[n++] = sys::pollFd(pty_->fd(), short(POLLIN | (pty_->wantsWrite() ? POLLOUT : 0)));

        // The clock is read again because the servicing above took time. A deadline already past
        // gives 0, and with no deadline at all the loop sleeps until a descriptor or wake() ends
        // the wait.
        const int64_t wait = next == kIdle ? -1 : std::max<int64_t>(0, next - monotonicNs());
        // After a timeout there is nothing to read; the next round carries out what has become
        // due.
        if (sys::pollWait(fds, size_t(n), wait) <= 0)
            continue;

        const int64_t t = monotonicNs();
        if (fds[0].revents)
            wake_.drain();
        // iTcp was fixed before this accept, so the new client is first polled in the next round.
        if (iListen >= 0 && (fds[iListen].revents & POLLIN) && tcp_->acceptClient()) {
            std::lock_guard<std::mutex> lock(mu_);
            ++counters_.connections;
        }
        if (iTcp >= 0) {
            if (fds[iTcp].revents & POLLOUT)
                tcp_->writable();
            // A hang-up or error also leads to a read, whose result makes readFrom() disconnect
            // the client.
            if (fds[iTcp].revents & (POLLIN | POLLHUP | POLLERR))
                readFrom(*tcp_, t);
        }
        if (iPty >= 0) {
            if (fds[iPty].revents & POLLOUT)
                pty_->writable();
            if (fds[iPty].revents & POLLIN)
                readFrom(*pty_, t);
        }
    }
}

// Drops a request that stalled half-way and writes what is due.
int64_t Engine::serviceChannel(Channel &ch, int64_t now)
{
    int64_t next = kIdle;
    if (ch.rx.partial()) {
        if (now - ch.lastRxNs >= kRxGapNs) {
            log_.write(now, ch.name(), "RX", "incomplete-dropped", nullptr, 0);
            ch.rx.reset();
        } else {
            // Makes the loop wake up for the drop even if no further byte arrives.
            next = ch.lastRxNs + kRxGapNs;
        }
    }
    return std::min(next, ch.flush(now));
}

void Engine::readFrom(Channel &ch, int64_t now)
{
    const ssize_t n = sys::readSome(ch.fd(), rxBuf_, sizeof rxBuf_);
    if (n <= 0) {
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        // Only the TCP link is closed on end of file or error; the pty stays in place. Queued
        // output goes too, so that the next client does not receive replies meant for this one.
        if (&ch == tcp_.get()) {
            log_.write(now, ch.name(), "RX", "disconnected", nullptr, 0);
            tcp_->disconnect();
            tcp_->dropOutput();
        }
        return;
    }
    ch.lastRxNs = now;
    ch.received(size_t(n), now);
    {
        // Held over the whole batch, so that an API caller does not see the state between two
        // requests that arrived together.
        std::lock_guard<std::mutex> lock(mu_);
        size_t pos = 0;
        while (pos < size_t(n)) {
            RxEvent ev;
            // feed() uses at least one byte per call when given any, so the loop ends. One read
            // may hold several requests, each answered before the next is parsed.
            pos += ch.rx.feed(rxBuf_ + pos, size_t(n) - pos, ev);
            if (ev != RxEvent::None)
                handleEvent(ch, ev, now);
        }
    }
    ch.flush(now);
}

void Engine::handleEvent(Channel &ch, RxEvent ev, int64_t now)
{
    const uint8_t *b = ch.rx.bytes();
    const size_t len = ch.rx.byteCount();
    switch (ev) {
    case RxEvent::Skipped:
        counters_.skippedBytes += len;
        log_.write(now, ch.name(), "RX", "skipped", b, len);
        return;
    case RxEvent::BadHeader:
    case RxEvent::BadData:
    case RxEvent::Oversize:
        // Oversized requests are counted as bad data.
        ++(ev == RxEvent::BadHeader ? counters_.badHeaders : counters_.badData);
        log_.write(now, ch.name(), "RX", ev == RxEvent::BadHeader ? "bad-header" : ev == RxEvent::BadData ? "bad-data" : "oversize", b, len);
        reply_.error(kErrCommunication);
        emit(ch, reply_, nullptr, now);
        return;
    case RxEvent::Frame: {
        const RxFrame &f = ch.rx.frame();
        ++counters_.framesReceived[f.order];
        log_.write(now, ch.name(), "RX", "frame", b, len);
        // Called once per valid frame, because each call advances the fault counters. Damaged
        // frames do not get here and so do not count.
        const Fault *fault = faults_.match(f.order);
        // Answers without calling the device, so the request has no effect on its state.
        if (fault && fault->kind == FaultKind::Error) {
            reply_.error(uint16_t(faultValue(*fault, 0)));
            emit(ch, reply_, nullptr, now);
            return;
        }
        dev_.handle(f, (now - startNs_) / 1000, reply_);
        // Runs after the device has handled the request, so the reply looks normal and only
        // reading the parameter back shows the change. A stored 100 becomes 101, and 65535 wraps
        // to 0.
        if (fault && fault->kind == FaultKind::Alter && (f.order == 1 || f.order == 3) && reply_.order != 0) {
            // The sensor stores something else than it was sent.
            ParamSet &p = f.order == 1 ? dev_.params().ram : dev_.params().eeprom;
            const Field field = Field(faultValue(*fault, 0));
            p.set(field, uint16_t(p.get(field) + 1));
            if (f.order == 3)
                dev_.persistEeprom();
        }
        emit(ch, reply_, fault, now);
        return;
    }
    case RxEvent::None:
        return;
    }
}

void Engine::sendGarbage(Channel &ch, size_t n, int64_t notBefore, const char *what)
{
    // Without the sync byte, so that a client that hunts for 0x55 still
    // finds the real reply after garbage.
    while (n) {
        // Long runs go out in pieces of the buffer's size: 5000 bytes become 4096 and 904.
        const size_t k = std::min(n, sizeof garbage_);
        for (size_t i = 0; i < k; ++i) {
            garbageSeed_ = garbageSeed_ * 1103515245u + 12345u;
            const uint8_t v = uint8_t(garbageSeed_ >> 16);
            // A sync byte becomes 0xD5. The seed carries over between calls, so successive runs
            // differ, yet the sequence repeats from one start to the next.
            garbage_[i] = v == kSync ? uint8_t(v ^ 0x80) : v;
        }
        ch.send(garbage_, k, notBefore, what);
        n -= k;
    }
}

void Engine::emit(Channel &ch, const Reply &r, const Fault *f, int64_t now)
{
    // Built before the fault is looked at; the cases below damage, cut or delay this finished
    // frame.
    const size_t len = buildFrame(txBuf_, r.order, r.word, r.data, r.len);
    const After after = r.baudAfter >= 0 ? After::SetBaud : After::None;
    const uint8_t baud = uint8_t(r.baudAfter >= 0 ? r.baudAfter : 0);
    if (!f) {
        ch.send(txBuf_, len, 0, "frame", after, baud);
        return;
    }
    const int v = faultValue(*f, r.len);
    switch (f->kind) {
    case FaultKind::NoReply:
        log_.write(now, ch.name(), "TX", "suppressed", txBuf_, len);
        // Sends no bytes but still queues the baud change, because the device has carried out the
        // request even though the client hears nothing.
        ch.send(nullptr, 0, 0, "", after, baud);
        return;
    case FaultKind::Late:
        // The value is in milliseconds and is widened before multiplying: the default 2500 gives
        // 2500000000 ns, too much for a 32-bit int.
        ch.send(txBuf_, len, now + int64_t(v) * 1000000, "late", after, baud);
        return;
    case FaultKind::HeaderCrc:
        txBuf_[7] ^= 0x01;
        ch.send(txBuf_, len, 0, "bad-header-crc", after, baud);
        return;
    case FaultKind::DataCrc:
        // The header CRC covers byte 6, so it is computed anew. The header then passes and only
        // the data CRC fails.
        txBuf_[6] ^= 0x01;
        txBuf_[7] = crc8(txBuf_, 7);
        ch.send(txBuf_, len, 0, "bad-data-crc", after, baud);
        return;
    case FaultKind::Short: {
        // Without data there is nothing to shorten: half a header then.
        const size_t keep = r.len ? kHeaderSize + std::min<size_t>(size_t(v), r.len) : kHeaderSize / 2;
        // For 28 data bytes the default keeps 14, so 22 of 36 bytes are sent. A keep value of the
        // data length or more sends the whole frame.
        ch.send(txBuf_, std::min(keep, len), 0, "short", after, baud);
        return;
    }
    case FaultKind::Garbage:
        sendGarbage(ch, size_t(v), 0, "garbage");
        ch.send(txBuf_, len, 0, "frame", after, baud);
        return;
    case FaultKind::Close:
        // The send below uses its follow-up action for closing, so the rate has to be changed
        // here.
        if (r.baudAfter >= 0)
            line_.set(r.baudAfter); // carried out, though the reply is cut
        ch.send(txBuf_, std::min(size_t(v), len), 0, "partial-then-close", After::Close);
        return;
    case FaultKind::Unasked: {
        uint8_t record[kShortRecordSize], frame[kHeaderSize + kShortRecordSize];
        for (int i = 0; i < v; ++i) {
            // These frames go out ahead of the reply. They need a buffer of their own, as txBuf_
            // already holds the reply, and share triggerCount_ with the regular triggers so that
            // the numbering runs on.
            dev_.shortRecord((now - startNs_) / 1000, record);
            const size_t n = buildFrame(frame, kOrderTriggered, triggerCount_++, record, kShortRecordSize);
            ch.send(frame, n, 0, "unasked");
        }
        ch.send(txBuf_, len, 0, "frame", after, baud);
        return;
    }
    case FaultKind::Flood:
        sendGarbage(ch, size_t(v), 0, "flood");
        ch.send(nullptr, 0, 0, "", after, baud);
        return;
    case FaultKind::Error:
        return; // answered before the request was carried out
    case FaultKind::Alter:
        ch.send(txBuf_, len, 0, "frame", after, baud);
        return;
    }
}

int64_t Engine::serviceTriggers(int64_t now)
{
    std::lock_guard<std::mutex> lock(mu_);
    if (dev_.params().ram.get(Rs232Mode) != 1 || opt_.triggerMs == 0) {
        // Disarms the timer, so that switching the mode on again starts with a full period.
        nextTriggerNs_ = -1;
        return kIdle;
    }
    const int64_t period = int64_t(opt_.triggerMs) * 1000000;
    if (nextTriggerNs_ < 0)
        nextTriggerNs_ = now + period;
    if (now < nextTriggerNs_)
        return nextTriggerNs_;

    reply_.order = kOrderTriggered;
    reply_.word = triggerCount_++;
    reply_.len = kShortRecordSize;
    reply_.baudAfter = -1;
    dev_.shortRecord((now - startNs_) / 1000, reply_.data);
    // Matched once per trigger, not per channel: both links get the same fault, and a "once" fault
    // is not used up by the first link. Triggers count even when nobody is connected.
    const Fault *fault = faults_.match(kOrderTriggered);
    // On a real line a frame nobody listens to is gone; on a pty it would
    // wait for the next client. Bytes left unread long after the line fell
    // quiet have no reader.
    if (pty_ && pty_->idle() && now - pty_->lastTxNs() > std::min(kUnreadAgeNs, period / 2) &&
        pty_->discardUnread())
        log_.write(now, pty_->name(), "TX", "unread-discarded", nullptr, 0);
    Channel *channels[] = {tcp_.get(), pty_.get()};
    for (Channel *ch : channels) {
        if (!ch || !ch->connected())
            continue;
        if (fault && fault->kind == FaultKind::Error) {
            Reply e;
            e.error(uint16_t(faultValue(*fault, 0)));
            emit(*ch, e, nullptr, now);
        } else {
            emit(*ch, reply_, fault, now);
        }
        ++counters_.triggeredFrames;
    }
    // Counting from the due time keeps the rate free of drift. With a 100 ms period, a frame due
    // at 1000 and sent at 1030 is followed by one at 1100; if the loop is held up until 1250, the
    // missed ones are skipped and the next is due at 1350.
    nextTriggerNs_ += period;
    if (nextTriggerNs_ <= now)
        nextTriggerNs_ = now + period;
    return nextTriggerNs_;
}

} // namespace lcxsim
