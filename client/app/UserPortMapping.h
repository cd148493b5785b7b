#pragma once

// The check of the user's mail port mapping at the program's start. Each
// Windows user has an id (HKCU ...\MAILSettings\PortMapping, value User)
// that the machine lists in HKLM ...\PortMapping\USERS. A user whose id
// the machine does not list is new to this installation (the machine was
// set up again since the user's mappings were made): the user's POP3 and
// SMTP mappings name local ports that no slot holds any more and are
// dropped. With no slot in use (AvailPorts 0 or missing) the mappings of
// slots are dropped too; a mapping of a standard port (110, 25) takes no
// slot and stays.
//
// A user who may not write the machine hive cannot be listed there: such a
// user keeps the id and the mappings, since the machine's list cannot tell
// whether the user is new. Failures are ignored: the proxy then reads what
// the mappings hold.
void CheckUserPortMapping();
