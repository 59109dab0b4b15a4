/*
 * Runs the starter; any escaped exception still exits with 0.
 */
#include "Starter.h"

int main()
{
    try {
        return starter::run();
    } catch (...) {
        return 0;
    }
}
