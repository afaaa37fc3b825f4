// Nesting of the program's own event processing, shared by the platform files:
// the depth counter and the idle calls that wait until all of it has returned.
//
// Waits and delays that handle events, and callbacks that platform code runs
// outside the panel callbacks (TCP, serial events, signals), count as nested. Idle
// calls (PostIdleCall) wait until all of them have returned.
#pragma once

namespace lcxnest {

extern int depth;

struct Scope {
    Scope() { ++depth; }
    ~Scope() { --depth; }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;
};

// Runs the idle calls that are due, when the caller is at the top level.
void runIdleCalls();

}  // namespace lcxnest
