// A GObject reference owned by a unique_ptr: the framework's GTK and WebKit objects are
// released by their owner on every path. Framework internals; not for the Studio.
#pragma once

#include <glib-object.h>

#include <memory>

namespace pelmox::framework {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <class T>
using GRef = std::unique_ptr<T, GObjectUnref>;

}  // namespace pelmox::framework
