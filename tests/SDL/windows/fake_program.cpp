// Stands in for the programs the Windows platform layer starts (the browser, unmo3): it
// writes how many arguments the C runtime split its command line into, then each one on
// a line of its own, into the file named by LUMIVANE_FAKE_LOG, and ends with the status
// in LUMIVANE_FAKE_STATUS (0 when unset).
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* log = getenv("LUMIVANE_FAKE_LOG");
    if (log) {
        FILE* file = fopen(log, "wb");
        if (!file) return 100;
        fprintf(file, "%d\n", argc - 1);
        for (int i = 1; i < argc; i++)
            fprintf(file, "%s\n", argv[i]);
        fclose(file);
    }
    const char* status = getenv("LUMIVANE_FAKE_STATUS");
    return status ? atoi(status) : 0;
}
