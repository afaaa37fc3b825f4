/*
 * Starts from an all-zero set, so a field not assigned here, such as PowerMode, stays 0; 256
 * pixels give EvalEnd 256 and TeachValue 128.
 */
#include "params.h"

namespace lcxsim {

ParamSet factoryParams(uint16_t pixels, uint32_t slopeQ14)
{
    ParamSet p;
    p.set(Power, 1000);
    p.set(Polarity, 1);
    p.set(EvalMode, 1);
    p.set(EvalBegin, 1);
    p.set(EvalEnd, pixels);
    p.set(TeachValue, uint16_t(pixels / 2));
    p.set(UpperTolerance, 100);
    p.set(LowerTolerance, 100);
    p.set(Average, 1);
    p.set(HardwareMode, 1);
    p.set(VideoThdFix, 40);
    p.set(VideoThdAuto, 70);
    p.set(Rs232Baudrate, 4);
    p.set(LedSource, 3);
    p.setSlope(slopeQ14);
    return p;
}

} // namespace lcxsim
