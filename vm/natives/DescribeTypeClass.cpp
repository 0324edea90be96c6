#include "vm/natives/DescribeTypeClass.h"

#include "vm/natives/NativeClassFactory.h"
namespace pondrak {

} // namespace pondrak
