// fault_test.cpp -- FAULTEST.EXE: a division by zero in protected mode. The
// extender must put the text screen back, say which exception it was and
// where, and end the process with status 255.

#include "pcvideo/pcvideo.h"

int main(int, char **)
{
    volatile uint32_t dividend = 100, zero = 0;  // read at run time: a real div
    volatile uint32_t quotient = dividend / zero;
    return int(quotient);
}
