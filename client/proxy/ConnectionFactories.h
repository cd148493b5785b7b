#pragma once

// The factories of the local proxy's connections (VP_ConnectionFactory): each
// allocates and constructs one connection for the manager, or returns null.

class VP_Connection;
class VP_ConnectionManager;

// A VP_HTTPDirectConnection: Direct Mode's HTTP connection.
VP_Connection* CreateHTTPDirectConnection(VP_ConnectionManager* pMgr);
// A VP_HTTPConnection: the HTTP connection through the accelerator server.
VP_Connection* CreateHTTPConnection(VP_ConnectionManager* pMgr);

// A VP_POP3Connection and a VP_SMTPConnection: the mail ports' connections
// through the accelerator server.
VP_Connection* CreatePOP3Connection(VP_ConnectionManager* pMgr);
VP_Connection* CreateSMTPConnection(VP_ConnectionManager* pMgr);
