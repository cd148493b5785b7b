#pragma once

// The process-wide links to the accelerator server, one per protocol: HTTP
// (index 0) keeps its link without channels; POP3 (1) and SMTP (2) take
// theirs down with their last channel. Made at first use, ended at exit.
// Their channels are set up and released under the login lock (LoginLock.h).

#include "comm/ServerConnection.h"

// iServerIndex 0 to 2.
CServerConnection& ProxyServerConnection(int iServerIndex);
