// The record layer's construction and restore from cache.
#pragma once

template <typename Data_t, typename Base, int TypeId>
UniDataDevice<Data_t, Base, TypeId>::UniDataDevice() : b_mode_(1)
{
    std::memset(static_cast<void*>(&data_), 0, sizeof data_);
}

template <typename Data_t, typename Base, int TypeId>
bool UniDataDevice<Data_t, Base, TypeId>::LoadFromCache(const unsigned char* buf, int len)
{
    if (buf == nullptr || len != static_cast<int>(sizeof(Data_t))) {
        return false;
    }
    // One lock from the copy to the end of the round, so the record posted
    // and saved is the one restored and no poll writes into it meanwhile.
    std::lock_guard<std::recursive_mutex> recordLock(recordMutex_);
    std::memcpy(static_cast<void*>(&data_), buf, sizeof(Data_t));
    ++restoredRecords_;
    this->dataReady_ = true;
    this->RoundDone();
    return true;
}
