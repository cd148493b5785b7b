/*
 * Supplies the three connection factories; dwBroadcastTimeout keeps its default.
 */
#include "client/app/ProxyFactories.h"

#include "client/proxy/ConnectionFactories.h"

SClientMainOptions ProgramOptions() {
    return SClientMainOptions{CreateHTTPConnection, CreatePOP3Connection, CreateSMTPConnection};
}
