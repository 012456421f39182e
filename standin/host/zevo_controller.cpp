#include "standin/host/zevo_controller.h"

#include <utility>

ZevoController::ZevoController(std::shared_ptr<standin::HostObserver> observer,
                               std::shared_ptr<standin::BacnetClient> bacnet)
    : observer_(std::move(observer)), bacnet_(std::move(bacnet)) {}
