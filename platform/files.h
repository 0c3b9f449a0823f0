// Test and robustness hooks of the run time's file layer (not for the system).
#pragma once

namespace pc {

// Makes every file written from now on fail when it is closed, as a full disk
// would, once `bytes` more bytes have been written in all; -1 turns it off.
void fail_writes_after(long bytes);

}  // namespace pc
