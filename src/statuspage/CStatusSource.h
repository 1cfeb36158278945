#pragma once

#include "statuspage/CStatusSnapshot.h"

// What the live status page reads of the running program, and all it reads:
// the page knows the program only through this. A figure the page gains is a
// field of the snapshot, or a further call here, filled by the program.
// Window thread only.
class CStatusSource {
public:
    // What the page shows at this moment.
    virtual CStatusSnapshot StatusSnapshot() = 0;

protected:
    ~CStatusSource() = default;
};
