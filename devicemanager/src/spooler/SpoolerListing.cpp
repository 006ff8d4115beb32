/*
 * Per-thread counters form nestable listing scopes. Only the end of the outermost scope clears the
 * timed-out flag, and TimedOut outside any scope is ignored.
 */
#include "spooler/SpoolerListing.h"

namespace ZRDeviceManager {
namespace {

thread_local int t_depth = 0;
thread_local bool t_timedOut = false;

}  // namespace

CSpoolerListing::CSpoolerListing()
{
    ++t_depth;
}

CSpoolerListing::~CSpoolerListing()
{
    if (--t_depth == 0) t_timedOut = false;
}

void CSpoolerListing::TimedOut()
{
    if (t_depth > 0) t_timedOut = true;
}

bool CSpoolerListing::GaveUp()
{
    return t_depth > 0 && t_timedOut;
}

}  // namespace ZRDeviceManager
