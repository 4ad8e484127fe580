/*
 * Decides, by two switches over state numbers, whether a state exists and whether a value suits
 * it. Each validator sets *known to true up front and clears it in the default branch, so a caller
 * can tell an unknown state from a bad value although both return false. Nothing is stored here;
 * the static assertions at the end tie the state numbers to the array sizes in the device state.
 */
#include "platform/d3dm/state_rules.h"

#include "platform/d3dm/device_state.h"
#include "render/d3dm.h"

namespace {

// Both ends are included. Using it on an enumeration relies on its accepted values being
// consecutive between the two named ends.
bool InRange(uint32_t v, uint32_t lo, uint32_t hi) {
  return v >= lo && v <= hi;
}

// The operations are listed one by one rather than tested as a range, so a number lying between
// two of them is refused unless it is named here.
bool ValidTextureOp(uint32_t v) {
  switch (v) {
    case D3DMTOP_DISABLE:
    case D3DMTOP_SELECTARG1:
    case D3DMTOP_SELECTARG2:
    case D3DMTOP_MODULATE:
    case D3DMTOP_ADD:
    case D3DMTOP_DOTPRODUCT3:
      return true;
    default:
      return false;
  }
}

bool ValidArgument(uint32_t v) {
  // Bits outside the selector field and the two modifier flags are refused first. The selector is
  // then compared without the modifiers, so setting complement or alpha replicate does not push a
  // good selector out of range.
  if (v & ~(D3DMTA_SELECTMASK | D3DMTA_COMPLEMENT | D3DMTA_ALPHAREPLICATE)) return false;
  return (v & D3DMTA_SELECTMASK) <= D3DMTA_TEMP;
}

}  // namespace

// The known pointer is written on every call and must not be null. The return value says something
// about the value only when *known ends up true.
bool RenderStateValueValid(int32_t state, uint32_t value, bool* known) {
  *known = true;
  switch (state) {
    case D3DMRS_FILLMODE:
      return InRange(value, D3DMFILL_POINT, D3DMFILL_SOLID);
    case D3DMRS_SHADEMODE:
      return InRange(value, D3DMSHADE_FLAT, D3DMSHADE_GOURAUD);
    case D3DMRS_SRCBLEND:
    case D3DMRS_DESTBLEND:
      return InRange(value, D3DMBLEND_ZERO, D3DMBLEND_SRCALPHASAT);
    case D3DMRS_CULLMODE:
      return InRange(value, D3DMCULL_NONE, D3DMCULL_CCW);
    case D3DMRS_ZFUNC:
    case D3DMRS_ALPHAFUNC:
      return InRange(value, D3DMCMP_NEVER, D3DMCMP_ALWAYS);
    case D3DMRS_ALPHAREF:
      // The reference is limited to the range of an 8-bit alpha, so 255 passes and 256 is refused.
      return value <= 255;
    case D3DMRS_BLENDOP:
      return InRange(value, D3DMBLENDOP_ADD, D3DMBLENDOP_MAX);
    case D3DMRS_ZENABLE:
      return value <= D3DMZB_TRUE;
    // Switches (any nonzero value is on) and colours.
    case D3DMRS_ZWRITEENABLE:
    case D3DMRS_ALPHATESTENABLE:
    case D3DMRS_LASTPIXEL:
    case D3DMRS_DITHERENABLE:
    case D3DMRS_ALPHABLENDENABLE:
    case D3DMRS_FOGENABLE:
    case D3DMRS_SPECULARENABLE:
    case D3DMRS_FOGCOLOR:
    case D3DMRS_TEXTUREFACTOR:
    case D3DMRS_AMBIENT:
    case D3DMRS_COLORVERTEX:
    case D3DMRS_LIGHTING:
    case D3DMRS_NORMALIZENORMALS:
      return true;
    default:
      *known = false;
      return false;
  }
}

bool StageStateValueValid(int32_t state, uint32_t value, bool* known) {
  *known = true;
  switch (state) {
    case D3DMTSS_COLOROP:
    case D3DMTSS_ALPHAOP:
      return ValidTextureOp(value);
    case D3DMTSS_COLORARG1:
    case D3DMTSS_COLORARG2:
    case D3DMTSS_ALPHAARG1:
    case D3DMTSS_ALPHAARG2:
      return ValidArgument(value);
    case D3DMTSS_RESULTARG:
      return value == D3DMTA_CURRENT || value == D3DMTA_TEMP;
    case D3DMTSS_TEXCOORDINDEX:
      // Accepts 0 to 3. The whole value is compared, so an index with any higher bit set is
      // refused as well.
      return value < 4;
    case D3DMTSS_ADDRESSU:
    case D3DMTSS_ADDRESSV:
      return InRange(value, D3DMTADDRESS_WRAP, D3DMTADDRESS_BORDER);
    case D3DMTSS_MAGFILTER:
    case D3DMTSS_MINFILTER:
      return InRange(value, D3DMTEXF_POINT, D3DMTEXF_LINEAR);
    case D3DMTSS_MIPFILTER:
      // There is no lower bound here, unlike for the magnify and minify filters: zero passes,
      // which leaves mip mapping off.
      return value <= D3DMTEXF_LINEAR;
    case D3DMTSS_BORDERCOLOR:
    case D3DMTSS_MIPMAPLODBIAS:
    case D3DMTSS_MAXMIPLEVEL:
      // Any 32-bit pattern is accepted for these, so code that reads them has to cope with the
      // full range.
      return true;
    default:
      *known = false;
      return false;
  }
}

// The comparison is strict because a state number serves as an array index: an array of n entries
// takes indices up to n - 1.
static_assert(D3DMRS_ZENABLE < static_cast<int32_t>(kRenderStateCount), "render states fit");
static_assert(D3DMTSS_RESULTARG < static_cast<int32_t>(kStageStateCount), "stage states fit");
