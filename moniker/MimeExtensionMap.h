#pragma once

// The process's map from MIME type to file extension, read from the MIME
// database (HKEY_CLASSES_ROOT\MIME\Database\Content Type\<type>, value
// "Extension"), which the moniker only reads. Filled by the first use that
// finds the database (a use that finds none tries again next time); threads
// of several requests use it at once, so every use holds its lock.

#include <string>

// The extension text of the type as the database has it (empty when none).
// A type not in the map is added with an empty extension.
std::string LookUpMimeExtension(const std::string& strType);
