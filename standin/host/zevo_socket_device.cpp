#include "host/ZevoSocketDevice.h"

// The stand-in host opens no sockets on a device's behalf: its BACnet
// devices reach their equipment through the host's shared BACnet/IP client,
// so the socket layer's own connection stays closed.

ZevoSocketDevice::ZevoSocketDevice() : socketId_(-1), socketFlag_(false) {}

ZevoSocketDevice::~ZevoSocketDevice() = default;

int ZevoSocketDevice::process(int socketId, unsigned char* data, int len) {
    return process_data(socketId, data, len);
}

void ZevoSocketDevice::OnConnected(int socketId) {
    socketId_ = socketId;
}

int ZevoSocketDevice::RefreshStatus() {
    return 0;
}

int ZevoSocketDevice::StartSocket(const std::string& /*address*/, unsigned short /*port*/) {
    return -1;
}

void ZevoSocketDevice::CloseSocket(int /*socketId*/) {
    socketId_ = -1;
}

int ZevoSocketDevice::SendSocketData(int /*socketId*/, const unsigned char* /*data*/, unsigned int /*len*/) {
    return 0;
}

int ZevoSocketDevice::SendSocketData(int /*socketId*/,
                                     const std::vector<boost::asio::const_buffer>& /*buffers*/) {
    return 0;
}
