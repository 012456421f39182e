/*
 * Constructs a device with data id zero and useControllerDb_ false.
 */
#include "host/VDeviceInterface.h"

VDeviceInterface::VDeviceInterface() : dataId_(0), useControllerDb_(false) {}

VDeviceInterface::~VDeviceInterface() = default;
