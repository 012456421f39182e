// Provider bases of the host framework. A plug-in hands the host its
// providers through `get_providers`; the host reaches `create()` by
// converting each provider to the provider family it knows.
#pragma once

#include "host/host_api.h"

class ZevoSocketDevice;

class ZEVO_HOST_API Provider {
public:
    Provider() = default;
    virtual ~Provider() = default;

    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;
};

class ZEVO_HOST_API ZevoSocketDeviceProvider : public Provider {
public:
    ZevoSocketDeviceProvider() = default;
    ~ZevoSocketDeviceProvider() override = default;

    // A new, uninitialised device; the caller owns it and deletes it
    // through its virtual destructor.
    virtual ZevoSocketDevice* create() const = 0;
};
