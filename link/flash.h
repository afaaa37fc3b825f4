// Sensor flash (XFLASH) exchanges.
#pragma once

int WriteCalibDataToXF(const void *source, unsigned short length);
int ReadCalibDataFromXF(void *destination, unsigned short length);
int ClearXFLASHpage(unsigned short pageAddress);
int WriteXFLASH(unsigned short address, const void *source, unsigned short length);
int ReadXFLASH(unsigned short address, void *destination, unsigned short length);
// Page number 0..15 of a page address, -1 when it is not one.
int XflashPageIndex(unsigned short pageAddress);
