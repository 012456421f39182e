/*
 * Shares ownership of both objects, so the raw pointers it hands out stay valid while it lives.
 */
#include "standin/host/zevo_controller.h"

#include <utility>

ZevoController::ZevoController(std::shared_ptr<standin::HostServices> services,
                               std::shared_ptr<standin::BacnetClient> bacnet)
    : services_(std::move(services)), bacnet_(std::move(bacnet)) {}
