// Copies a tree with CopyDirRekursiv and prints the elapsed seconds; used by
// scripts/bench-copy.sh to compare with xcopy. Not a test.
//   bench_copy SOURCE TARGET
#include <windows.h>

#include <cstdio>

#include "ZelUtilities/FileAndPathUtilities.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_copy SOURCE TARGET\n");
        return 2;
    }
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    CFileAndPathUtilities::CopyDirRekursiv(argv[1], argv[2]);
    QueryPerformanceCounter(&end);
    std::printf("%.6f\n", static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart);
    return 0;
}
