#pragma once
// The few POSIX calls the tests, benchmarks and fuzz targets use that the Windows C runtime
// lacks, given to every program that links the test support in the Windows build (the
// build force-includes this header there). Never part of the client.
#ifdef _WIN32
#include <stdio.h>
#include <stdlib.h>

#ifdef __cplusplus
extern "C" {
#endif
// Replaces the trailing XXXXXX of the template and creates that folder; null on failure.
char* mkdtemp(char* pattern);
// Read-only memory streams: the bytes go to a temporary file deleted when the stream closes.
FILE* fmemopen(void* bytes, size_t size, const char* mode);
int setenv(const char* name, const char* value, int overwrite);
int unsetenv(const char* name);
#ifdef __cplusplus
}
#endif
#endif
