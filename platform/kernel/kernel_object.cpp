/*
 * Defines the base destructor out of line, which anchors the class's vtable.
 */
#include "kernel/kernel_object.h"

namespace platform {

KernelObject::~KernelObject() = default;

} // namespace platform
