#include "vm/library/DescribeType/DescribeTypeNatives.h"

#include "vm/library/NativeClassFactory.h"
namespace pondrak {

} // namespace pondrak
