// The system's main program. Until the application host exists it exercises the
// runtime layers that are built and reports what they did.

#include <cstdio>

int main()
{
    std::printf("glimt: runtime foundation\n");
    return 0;
}
