/*
 * Sets the device's type on construction and ends sampling on destruction.
 */
#include "device/vatu_korm1.h"

vatu_korm1::vatu_korm1() {
    deviceType_ = "vatu_korm1";
    socketFlag_ = true;
}

vatu_korm1::~vatu_korm1() {
    stopSampling();
}
