// The sessions of one shard of peers that wait for their answers while
// another session reads the socket: a list through the transactions
// themselves, so joining and leaving it cost no allocation and no search
// however many devices wait.
#pragma once

namespace standin {

class Transaction;

class WaitingLine {
public:
    void join(Transaction& transaction);
    // Nothing happens when `transaction` is not in the line.
    void leave(Transaction& transaction);
    // The session that has waited longest; null when the line is empty.
    Transaction* first() const { return first_; }
    bool empty() const { return first_ == nullptr; }

private:
    Transaction* first_ = nullptr;
    Transaction* last_ = nullptr;
};

// A transaction's place in a line.
struct WaitingLinks {
    Transaction* previous = nullptr;
    Transaction* next = nullptr;
    bool inLine = false;
};

}  // namespace standin
