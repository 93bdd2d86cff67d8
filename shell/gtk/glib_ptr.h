#pragma once
// Owners for GLib objects and signal connections, so each has exactly one place that releases it.

#include <memory>
#include <utility>

#include <glib-object.h>

namespace shell::gtk {

struct GObjectUnref {
    void operator()(gpointer object) const { if (object) g_object_unref(object); }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes a reference that the caller already owns (a constructor's result).
template <class T>
GObjectPtr<T> adopt(T* object) { return GObjectPtr<T>(object); }

// Adds a reference to an object borrowed from elsewhere.
template <class T>
GObjectPtr<T> retain(T* object) { return GObjectPtr<T>(static_cast<T*>(g_object_ref(object))); }

struct GErrorFree {
    void operator()(GError* error) const { if (error) g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

}  // namespace shell::gtk
