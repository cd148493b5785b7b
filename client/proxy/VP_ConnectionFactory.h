#pragma once

// A connection factory makes the connection object for one caller of a
// listener: it allocates and constructs, and returns null when it cannot.

class VP_Connection;
class VP_ConnectionManager;

using VP_ConnectionFactory = VP_Connection* (*)(VP_ConnectionManager* pMgr);
