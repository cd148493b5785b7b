#pragma once

// The built-in table from a MIME type to the internal type code that the
// codec engines and the codec table speak of: 1 bitmap, 3 GIF, 4 JPEG,
// 5 progressive JPEG, 6 PNG, 7 text and scripts, 8 HTML, 9 Word, 10 Excel,
// 11 PowerPoint, 12 TIFF, 13 octet-stream, 14 HTTP header.

// The code of the first row whose name occurs in the text, compared without
// regard to letter case as HTTP defines media types; 0 for NULL, an empty
// text or no row.
int GetContentTypeCode(const char* pszMimeType);
