#pragma once

// The Last-Modified line that the HTTP tunnel gives the browser in place of
// the server's: the server's time plus the quality factor in seconds, so that
// a page fetched at another picture quality never looks like the copy a
// browser holds already.

#include <string>

// "Last-Modified: " and the time (seconds since 1970) plus nQualityFactor
// seconds, as an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT").
std::string ShiftedLastModifiedLine(long long llTime, int nQualityFactor);
