#pragma once

// A value on its way from one isolate to another: made on the sending thread, turned back into
// a script value (materialized) in the receiving isolate, destroyed there. What it holds is
// owned outright or counted atomically, never an object of either isolate's heap. The script
// engine's kinds (vm/library/Concurrent/TransferRecords.h) add materialize.

namespace pondrak {

class TransferRecord {
public:
    virtual ~TransferRecord() = default;
};

} // namespace pondrak
