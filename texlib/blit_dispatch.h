// The conversion dispatcher: makes a codec for each side of a job and offers the job
// to the converters, cheapest first, until one takes it.
#pragma once

#include <cstdint>

#include "texlib/surface_desc.h"

// Returns 0, D3DMERR_INVALIDCALL (bad filter word; nothing touched), E_FAIL (no codec, or
// no converter took the job) or the error of the converter that took the job and
// could not finish (E_OUTOFMEMORY). Sets dest.dither from the filter word. On return
// the destination pixels are final and both codec pointers of the job are null.
int32_t RunBlitJob(BlitJob& job, SurfaceDesc& dest, const SurfaceDesc& source, uint32_t filter);

// Destroys the job's codecs, destination first (that stores the last cached rows of
// the block writers), and leaves both pointers null. Safe to run twice.
void ReleaseBlitJob(BlitJob& job);
