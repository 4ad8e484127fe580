// The cluster fit of the high level: the colours of a block in order along an axis,
// and the split of that order into consecutive runs, one run per palette entry, whose
// least-squares endpoints come closest to the colours once snapped to the 5:6:5 grid.
#pragma once

#include "codecs/dxt_color_set.h"

namespace dxt {

// Prefix sums of weight and weighted colour over the set's colours in order of their
// position along an axis; the kSumsPast entries past n repeat the totals, so that a
// vector of up to eight split points starting anywhere up to n can be loaded whole.
constexpr int kSumsPast = 8;

struct OrderedSums {
  int n = 0;
  float w[17 + kSumsPast], x[3][17 + kSumsPast];
  float squares = 0;  // weighted sum of the squared channels
};

OrderedSums SumsAlong(const ColorSet& set, const float axis[3]);

// Four runs take shares 1, 2/3, 1/3 and 0 of endpoint 0; three runs (the three-colour
// palette) 1, 1/2 and 0. Writes the unsnapped endpoints of the best split; false when
// no split has two runs that pin both endpoints down, or when none can come within a
// small margin of `bound` (a squared error some other fit already reaches; 3.4e38 for
// none). The
// result does not depend on the vector width the machine offers.
bool ClusterFit(const OrderedSums& sums, bool four, float bound, float e0[3], float e1[3]);

}  // namespace dxt
