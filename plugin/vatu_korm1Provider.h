// The provider through which the host creates devices of this plug-in.
#pragma once

#include "host/Provider.h"

class vatu_korm1Provider : public ZevoSocketDeviceProvider {
public:
    vatu_korm1Provider() = default;
    ~vatu_korm1Provider() override = default;

    ZevoSocketDevice* create() const override;
};
