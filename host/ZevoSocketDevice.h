// The host's base for devices reached over a socket of the host's.
#pragma once

#include <string>
#include <vector>

#include <boost/asio/buffer.hpp>

#include "host/ZevoVDevice.h"
#include "host/host_api.h"

// Still abstract: besides process_data, a concrete device must define the raw-buffer LoadFromCache
// and RoundDone, both left pure by the bases.
class ZEVO_HOST_API ZevoSocketDevice : public ZevoVDevice {
public:
    ZevoSocketDevice();
    ~ZevoSocketDevice() override;

    virtual int process(int socketId, unsigned char* data, int len);
    virtual int process_data(int socketId, unsigned char* data, int len) = 0;
    virtual void OnConnected(int socketId);
    virtual int RefreshStatus();
    virtual int StartSocket(const std::string& address, unsigned short port);
    virtual void CloseSocket(int socketId);

    // Reads socketId_ at the time of the call and dispatches virtually, so overriding the form
    // that takes an id changes this one too.
    virtual int SendSocketData(const unsigned char* data, unsigned int len) {
        return SendSocketData(socketId_, data, len);
    }

    virtual int SendSocketData(int socketId, const unsigned char* data, unsigned int len);

    // Each const_buffer is only a pointer and a size, so the memory it names must stay alive while
    // the call uses it.
    virtual int SendSocketData(const std::vector<boost::asio::const_buffer>& buffers) {
        return SendSocketData(socketId_, buffers);
    }

    virtual int SendSocketData(int socketId, const std::vector<boost::asio::const_buffer>& buffers);

protected:
    int socketId_;
    std::string peerAddress_;
    bool socketFlag_;
};
