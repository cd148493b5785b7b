#pragma once

// The connections the client program's proxy makes for each protocol.

#include "client/app/ClientMainDlg.h"

// The program's options: the connection factories of HTTP, POP3 and SMTP.
SClientMainOptions ProgramOptions();
