#pragma once

// The one exception type inside the engines: a failure with its HRESULT,
// turned into the result of the IVPEngine call that met it.

#include <platform/errors.h>

namespace vxcodec {

struct EngineError {
    HRESULT hr;
};

[[noreturn]] inline void Fail(HRESULT hr) {
    throw EngineError{hr};
}

inline void Check(HRESULT hr) {
    if (FAILED(hr))
        Fail(hr);
}

} // namespace vxcodec
