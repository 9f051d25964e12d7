/*
 * Counts nested holds, so lockedChanged fires only when the count leaves zero or returns to it.
 */
#include "app/common/projectlock.h"

ProjectLock::Hold::Hold(ProjectLock& lock) : lock_(&lock) {
    if (lock_->count_++ == 0)
        emit lock_->lockedChanged(true);
}

ProjectLock::Hold::~Hold() {
    if (!lock_ || lock_->count_ == 0)
        return;
    if (--lock_->count_ == 0)
        emit lock_->lockedChanged(false);
}
