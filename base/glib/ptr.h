#pragma once
// Owners for GLib objects, signal connections and D-Bus registrations, so that each has exactly one
// place that releases it. Shared by the GTK shell and the Linux platform services; only code that
// links GLib includes it.

#include <memory>
#include <utility>

#include <gio/gio.h>
#include <glib-object.h>

namespace orvenko::glib {

// A deleter that calls `Free` on a non-null pointer.
template <auto Free>
struct FreeWith {
    template <class T>
    void operator()(T* pointer) const {
        if (pointer) Free(pointer);
    }
};

struct ObjectUnref {
    void operator()(gpointer object) const {
        if (object) g_object_unref(object);
    }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, ObjectUnref>;

// Takes a reference that the caller already owns (a constructor's result).
template <class T>
GObjectPtr<T> adopt(T* object) {
    return GObjectPtr<T>(object);
}

// Adds a reference to an object borrowed from elsewhere.
template <class T>
GObjectPtr<T> retain(T* object) {
    return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

// Takes ownership of a floating reference (a widget not yet added to a container).
template <class T>
GObjectPtr<T> sink(T* object) {
    return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref_sink(object)) : nullptr);
}

using GErrorPtr = std::unique_ptr<GError, FreeWith<g_error_free>>;
using GCharPtr = std::unique_ptr<gchar, FreeWith<g_free>>;
using GStrvPtr = std::unique_ptr<gchar*, FreeWith<g_strfreev>>;
using GVariantPtr = std::unique_ptr<GVariant, FreeWith<g_variant_unref>>;
using GBytesPtr = std::unique_ptr<GBytes, FreeWith<g_bytes_unref>>;

// A signal handler connected to an object. Destroying the connection disconnects the handler,
// unless the object has gone first, so the handler's data may be freed right after.
class SignalConnection {
public:
    SignalConnection() = default;
    SignalConnection(gpointer instance, gulong handler_id) : m_handler_id(handler_id) {
        if (instance) {
            m_instance = std::make_unique<GWeakRef>();
            g_weak_ref_init(m_instance.get(), instance);
        }
    }
    SignalConnection(SignalConnection&&) noexcept = default;
    SignalConnection& operator=(SignalConnection&& other) noexcept {
        if (this != &other) {
            disconnect();
            m_instance = std::move(other.m_instance);
            m_handler_id = std::exchange(other.m_handler_id, 0);
        }
        return *this;
    }
    ~SignalConnection() { disconnect(); }

    void disconnect() {
        if (!m_instance) return;
        if (gpointer object = g_weak_ref_get(m_instance.get())) {
            if (g_signal_handler_is_connected(object, m_handler_id)) g_signal_handler_disconnect(object, m_handler_id);
            g_object_unref(object);
        }
        g_weak_ref_clear(m_instance.get());
        m_instance.reset();
    }

private:
    std::unique_ptr<GWeakRef> m_instance;
    gulong m_handler_id = 0;
};

// Connects `callback` to `signal` of `instance` with `data`, owned by the returned connection.
template <class Callback>
SignalConnection connect_signal(gpointer instance, const char* signal, Callback callback, gpointer data,
                                GConnectFlags flags = GConnectFlags(0)) {
    return SignalConnection(instance,
                            g_signal_connect_data(instance, signal, G_CALLBACK(callback), data, nullptr, flags));
}

// An id that one GLib call hands out and another takes back: a bus name watch or ownership, a
// D-Bus signal subscription or object registration, a main-loop source.
template <class Release>
class IdOwner {
public:
    IdOwner() = default;
    explicit IdOwner(guint id, Release release = {}) : m_id(id), m_release(std::move(release)) {}
    IdOwner(IdOwner&& other) noexcept : m_id(std::exchange(other.m_id, 0)), m_release(std::move(other.m_release)) {}
    IdOwner& operator=(IdOwner&& other) noexcept {
        if (this != &other) {
            reset();
            m_id = std::exchange(other.m_id, 0);
            m_release = std::move(other.m_release);
        }
        return *this;
    }
    ~IdOwner() { reset(); }

    guint id() const { return m_id; }
    explicit operator bool() const { return m_id != 0; }
    void reset() {
        if (m_id != 0) m_release(std::exchange(m_id, 0));
    }
    // Lets go of the id without releasing it: for a source that ends itself as its callback returns.
    guint release() { return std::exchange(m_id, 0); }

private:
    guint m_id = 0;
    Release m_release;
};

struct UnwatchName {
    void operator()(guint id) const { g_bus_unwatch_name(id); }
};
struct UnownName {
    void operator()(guint id) const { g_bus_unown_name(id); }
};
// Only for a source that stays until removed: a source that removes itself lets go of its owner's
// id first (IdOwner::release), or the owner would remove it twice.
struct RemoveSource {
    void operator()(guint id) const { g_source_remove(id); }
};
// Releases on the connection it was made on, which it keeps alive for that.
struct Unsubscribe {
    GObjectPtr<GDBusConnection> bus;
    void operator()(guint id) const { g_dbus_connection_signal_unsubscribe(bus.get(), id); }
};
struct UnregisterObject {
    GObjectPtr<GDBusConnection> bus;
    void operator()(guint id) const { g_dbus_connection_unregister_object(bus.get(), id); }
};

using BusNameWatch = IdOwner<UnwatchName>;
using BusNameOwner = IdOwner<UnownName>;
using SourceOwner = IdOwner<RemoveSource>;
using DBusSubscription = IdOwner<Unsubscribe>;
using DBusRegistration = IdOwner<UnregisterObject>;

}  // namespace orvenko::glib
