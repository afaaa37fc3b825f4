// Byte offsets of the records as they travel on the wire, written down here
// once more so that the tests do not take them from the code under test.
#pragma once

namespace simtest {

enum Param {
    P_Power = 0, P_PowerMode = 2, P_Polarity = 6, P_EvalMode = 8, P_EvalBegin = 10, P_EvalEnd = 12,
    P_TeachValue = 14, P_UpperTol = 16, P_LowerTol = 18, P_Average = 20, P_CcdOpMode = 26, P_HardwareMode = 28,
    P_VideoThdMode = 30, P_VideoThdFix = 32, P_VideoThdAuto = 34, P_Rs232Mode = 36, P_Rs232Baud = 38,
    P_FilterType = 40, P_ExposureTime = 50, P_ToleranceMode = 52, P_LedSource = 54, P_UmSlope = 56,
};

enum Record {
    R_LeftEdge = 0, R_RightEdge = 2, R_MValue = 4, R_EdgeCount = 6, R_MValueUm = 8, R_TeachPos = 12, R_SideA = 14,
    R_SideB = 16, R_MaxValue = 18, R_MinValue = 20, R_InputState = 22, R_DarkPixels = 26, R_ActPower = 28,
    R_TolPix = 30, R_ActExposure = 32, R_ScanPeriod = 36,
};

enum HwInfo { H_SensorType = 0, H_HwType = 4, H_SerialNo = 12, H_FwVersion = 14, H_PixelCount = 18, H_AdcRange = 24 };

enum Calib { C_HwType = 0, C_ObjType = 4, C_SerNo = 8, C_XfSize = 10, C_UmSlope = 16, C_ObjectDist = 20, C_FieldSize = 24 };

} // namespace simtest
