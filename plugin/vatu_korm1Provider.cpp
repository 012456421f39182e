/*
 * Each call allocates a separate device and keeps no pointer to it.
 */
#include "plugin/vatu_korm1Provider.h"

#include "device/vatu_korm1.h"

ZevoSocketDevice* vatu_korm1Provider::create() const {
    return new vatu_korm1();
}
