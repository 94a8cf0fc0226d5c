// Logs each port write a plug-in UI makes through its host, for
// scripts/jalv-ui-test.sh. Preloaded into jalv (LD_PRELOAD), it stands in
// for suil's suil_host_new and hands suil a write function of its own, which
// appends "write <port index> <value>" (a float value, protocol 0) or
// "write <port index> protocol <URID> size <bytes>" (anything else) to the
// file named by BULTA_UI_WRITE_LOG, and then calls jalv's. jalv itself, and
// every other part of it, is left as it is; the file's first line, "host",
// shows the log is in place.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

typedef void (*WriteFunction) (void* controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer);
typedef void* (*HostNew) (WriteFunction write, void* portIndex, void* subscribe, void* unsubscribe);

static WriteFunction hostWrite;
static FILE* logFile;

static void loggedWrite (void* controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
{
    if (logFile != NULL)
    {
        if (protocol == 0 && size == sizeof (float))
            fprintf (logFile, "write %u %.9g\n", port, (double) *(const float*) buffer);
        else
            fprintf (logFile, "write %u protocol %u size %u\n", port, protocol, size);
        fflush (logFile);
    }
    hostWrite (controller, port, size, protocol, buffer);
}

void* suil_host_new (WriteFunction write, void* portIndex, void* subscribe, void* unsubscribe)
{
    const HostNew suilHostNew = (HostNew) dlsym (RTLD_NEXT, "suil_host_new");
    if (suilHostNew == NULL)
        return NULL;
    const char* path = getenv ("BULTA_UI_WRITE_LOG");
    if (write != NULL && path != NULL && logFile == NULL && (logFile = fopen (path, "a")) != NULL)
    {
        fputs ("host\n", logFile);
        fflush (logFile);
    }
    hostWrite = write;
    return suilHostNew (write != NULL ? loggedWrite : NULL, portIndex, subscribe, unsubscribe);
}
