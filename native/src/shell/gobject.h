#pragma once
// Owning handles for GLib, GTK and WebKit objects. Internal to the shell module.
//
// Every reference the shell takes is held by one of these from the moment it is acquired, so
// that no early return or fault leaks it. Widgets inside a window are owned by the window (GTK's
// floating references) and are borrowed as plain pointers.

#include <glib-object.h>

#include <memory>

namespace dayweaver::shell {

// Calls `Release` on the pointer it is given: the deleter of an owning handle.
template <auto Release>
struct ReleaseWith {
  template <class T>
  void operator()(T* pointer) const noexcept {
    Release(pointer);
  }
};

// One reference to a GObject (or a type derived from it).
template <class T>
using GObjectPtr = std::unique_ptr<T, ReleaseWith<g_object_unref>>;

// A reference-counted or allocated object released with `Release`: gchar* with g_free, GBytes
// with g_bytes_unref, a WebKitUserScript with webkit_user_script_unref, ...
template <class T, auto Release>
using Owned = std::unique_ptr<T, ReleaseWith<Release>>;

// A string GLib allocated for the caller.
using GText = Owned<gchar, g_free>;

}  // namespace dayweaver::shell
