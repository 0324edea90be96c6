#include "app/Interface/BenchSupport.h"
