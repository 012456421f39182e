// Root of the host's device classes: what every device offers the host.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include <json/value.h>

#include "host/host_api.h"

class ZEVO_HOST_API VDeviceInterface {
public:
    VDeviceInterface();

    VDeviceInterface(const VDeviceInterface&) = delete;
    VDeviceInterface& operator=(const VDeviceInterface&) = delete;

    // Devices of record-based plug-ins publish their values only through
    // their records, so by default a value is never ready.
    virtual Json::Value Get_Value(unsigned int /*index*/, const std::string& /*name*/) const {
        throw std::out_of_range("数据未就绪");
    }

    virtual bool LoadFromCache(const std::string& record) {
        return LoadFromCache(reinterpret_cast<const unsigned char*>(record.data()),
                             static_cast<int>(record.size()));
    }

    virtual bool LoadFromCache(const unsigned char* buf, int len) = 0;

    virtual std::uint32_t DataId() const { return dataId_; }

    virtual const std::string& DeviceType() const { return deviceType_; }

    virtual int DeviceIoControl(int code, const void* in, int inLen, void* out, int outLen,
                                int& returned) = 0;

    virtual void RoundDone() = 0;

    virtual bool UseControllerDb() { return useControllerDb_; }

    virtual ~VDeviceInterface();

protected:
    std::uint32_t dataId_;
    std::string deviceType_;
    bool useControllerDb_;
};
