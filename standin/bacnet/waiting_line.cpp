/*
 * Keeps a doubly linked list through the transactions' own links; where a neighbour is missing,
 * first_ or last_ is updated in its place.
 */
#include "standin/bacnet/waiting_line.h"

#include "standin/bacnet/transaction_table.h"

namespace standin {

// The transaction must not be in a line already: its links are overwritten unchecked.
void WaitingLine::join(Transaction& transaction) {
    WaitingLinks& links = transaction.waitingLinks_;
    links.previous = last_;
    links.next = nullptr;
    links.inLine = true;
    (last_ != nullptr ? last_->waitingLinks_.next : first_) = &transaction;
    last_ = &transaction;
}

void WaitingLine::leave(Transaction& transaction) {
    WaitingLinks& links = transaction.waitingLinks_;
    if (!links.inLine) return;
    (links.previous != nullptr ? links.previous->waitingLinks_.next : first_) = links.next;
    (links.next != nullptr ? links.next->waitingLinks_.previous : last_) = links.previous;
    links = WaitingLinks{};
}

}  // namespace standin
