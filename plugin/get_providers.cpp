/*
 * Hands the host a fresh list holding one provider, through which it creates this plug-in's
 * devices.
 */
#include "plugin/get_providers.h"

#include <utility>

#include "plugin/vatu_korm1Provider.h"

std::vector<std::shared_ptr<Provider>> get_providers() {
    std::vector<std::shared_ptr<Provider>> providers;
    std::shared_ptr<Provider> provider = std::make_shared<vatu_korm1Provider>();
    providers.push_back(std::move(provider));
    return providers;
}
