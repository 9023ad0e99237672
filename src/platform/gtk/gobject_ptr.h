#pragma once

#include "platform/gtk/glib_holders.h"

#include <glib-object.h>

namespace platform {

// Owns one reference to a GObject.
template<typename T>
using GObjectPtr = RefHolder<T, g_object_ref, g_object_unref>;

} // namespace platform
