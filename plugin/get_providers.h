// The plug-in's entry point, looked up by name when the host loads it.
#pragma once

#include <memory>
#include <vector>

#include "host/Provider.h"

#if defined(__clang__)
#pragma clang diagnostic push
// The host resolves the symbol by its plain name and calls it as C++.
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
extern "C" __attribute__((visibility("default"))) std::vector<std::shared_ptr<Provider>> get_providers();
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
