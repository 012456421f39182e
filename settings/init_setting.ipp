// Taking in the device's settings.
#pragma once

template <typename Data_t, typename Base, int TypeId>
bool UniDataDevice<Data_t, Base, TypeId>::InitSetting(const Json::Value& setting)
{
    {
        std::lock_guard<std::recursive_mutex> recordLock(recordMutex_);
        data_.setDataId(this->DataId());
    }
    return Base::InitSetting(setting);
}
