#pragma once

// "Expect: 100-continue": a browser (or curl) that sends it holds its request
// body back until the server answers "100 Continue" or until it tires of
// waiting (a second for curl). The tunnel cannot pass the question on: it
// holds the request head itself until the body is compressed and its size
// known. So it answers locally, as soon as the head is complete; the
// accelerator server takes the body whole anyway before it asks the origin.

#include "interfaces/IVPFieldBase.h"

// The interim response the tunnel sends.
inline constexpr char VP_CONTINUE_RESPONSE[] = "HTTP/1.1 100 Continue\r\n\r\n";

// Whether the request head (the request processor's field object) asks for
// it: an Expect field of "100-continue" (any case) in an HTTP/1.1 request.
// An HTTP/1.0 browser never gets an interim response.
BOOL WantsContinue(IVP_FieldBase* pRequest);
