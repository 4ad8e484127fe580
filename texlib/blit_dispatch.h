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

// Bands: a 2D job may be cut into bands of whole rows, each run as a job of its own,
// when every destination row depends only on its own source rows. The source rows
// per destination row of such a job (1 for a same-size job, 2 for an exact box
// halving), or 0 when it is not to be cut (fewer than minPixels destination pixels,
// or rows that read their neighbours). Bands start at multiples of kBlitBandRows rows
// from the top of the job: whole rows of 4x4 blocks and whole periods of the dither
// matrix, so every band writes exactly the bytes the whole job writes there. A band's
// source rows are its own times that figure; the last band also keeps the source's
// remaining rows.
constexpr uint32_t kBlitBandRows = 4;
uint32_t BlitBandSourceRows(const SurfaceDesc& dest, const SurfaceDesc& source, uint32_t filter,
                            uint64_t minPixels);

// RunBlitJob on the calling thread alone, whatever pool the library has: for a caller
// that cuts its jobs into bands itself.
int32_t RunBlitJobHere(BlitJob& job, SurfaceDesc& dest, const SurfaceDesc& source, uint32_t filter);
