/*
 * Exposes the VM's power function under C linkage, with arguments unchanged.
 */
#include "foundation/numeric/CodecMaths.h"
#include "vm/core/MathUtils.h"

extern "C" double codecPow(double base, double exponent)
{
    return pondrak::MathUtils::pow(base, exponent);
}
