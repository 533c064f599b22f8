// Allocation that fails on demand, for the record blocks: this test
// program replaces operator new, and the blocks come from its nothrow form.
#pragma once

// The next `allocations` record blocks are given, then none; -1 gives all.
void fail_record_blocks_after(long allocations);
// Record blocks given since the program started, and those not yet released.
long record_blocks_made();
long record_blocks_live();
